// The kernel layer's wait queues: a head that was never initialised is the
// oops it would be on the board, recorded instead of crashing the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/wait.h>

#include "vxkernel.h"

namespace {

TEST(WaitQueue, WakingAnUninitialisedQueueIsAnOops) {
    vxkernel::reset();
    wait_queue_head_t never_set_up = {0};
    wake_up_interruptible(&never_set_up);
    EXPECT_THAT(vxkernel::oopses(), testing::ElementsAre("wake_up on an uninitialised wait queue"));
    EXPECT_THAT(vxkernel::leftovers(), testing::Contains("oops: wake_up on an uninitialised wait queue"));

    vxkernel::reset();
    static DECLARE_WAIT_QUEUE_HEAD(declared);
    wait_queue_head_t initialised;
    init_waitqueue_head(&initialised);
    wake_up_interruptible(&declared);
    wake_up_interruptible(&initialised);
    EXPECT_THAT(vxkernel::oopses(), testing::IsEmpty());
}

}  // namespace
