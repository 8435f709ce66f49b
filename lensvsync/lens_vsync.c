// SPDX-License-Identifier: GPL-2.0
/* lensvsync: queues the lens library's drive records and writes one record to
 * the motor driver chip per frame sync of the selected capture channel. */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/atomic.h>
#include <linux/err.h>
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/gpio.h>
#include <linux/jiffies.h>
#include <linux/kthread.h>
#include <linux/miscdevice.h>
#include <linux/mutex.h>
#include <linux/sched.h>
#include <linux/string.h>
#include <linux/timer.h>
#include <linux/uaccess.h>
#include <linux/version.h>
#include <linux/wait.h>

#include "lensvsync_ioctl.h"
#include "ms41949.h"
#include "vx_isp_sync.h"

// Moves the lens by passing records from ioctl callers through a ring to the motor thread, the
// ring's one reader. A pass of that thread is started by the capture frame sync, thinned to the
// lens control rate, or by a start-up timer that re-arms itself until a request has it deleted. A
// pass with a record writes it, the first pass without one stops the motors, and later idle passes
// may switch the control rate. Filter, rate and photo-interrupter values bypass the ring as single
// bytes that the thread reads, and direct register requests go to the chip at once.
#define LENSVSYNC_VERSION	4
#define MOTOR_VD_GPIO		224	/* "Motor_VD": low from the tick until the thread runs */
#define LENS_VD_RING_SIZE	32
#define LENS_INIT_TIMER_TICKS	10	/* jiffies of the running kernel */
#define LENS_ND_SETTING_NONE	0xFF

// The message is pasted onto KERN_CONT, so it must be a string literal and takes no arguments.
#define LV_DRIVER_ERROR(msg) do {						\
	printk(KERN_ERR "\n DriverError ==> %s %d: ", __func__, __LINE__);	\
	printk(KERN_CONT msg);							\
} while (0)

#define LV_DRIVER_DEBUG(msg) do {						\
	printk("\n DriverDebug ==> %s  %d: ", __func__, __LINE__);		\
	printk(KERN_CONT msg);							\
} while (0)

/* A request whose copy from or to the caller failed. */
#define LV_REQUEST_ERROR(name) \
	printk(KERN_ALERT "Error: " name " -> %s %d\r\n", __func__, __LINE__)

/* The same line for a chip access that failed: not a copy error, so it goes
 * out at the default level. */
#define LV_REQUEST_FAILED(name) \
	printk("Error: " name " -> %s %d\r\n", __func__, __LINE__)

// first equals last both when the ring is empty and when it is full, so count alone tells the two
// apart.
typedef struct {
	VX_VSYNC_SPI_DATA_S arr[LENS_VD_RING_SIZE];
	u32 first;	/* slot read next */
	u32 last;	/* slot written next */
	u32 count;	/* records queued */
} mq_lens_vd_drive;

// Writable at run time and read again at each frame sync, so a new channel takes effect without a
// reload.
static int lensvsync_sel;
module_param(lensvsync_sel, int, 0644);
MODULE_PARM_DESC(lensvsync_sel, "capture channel whose frame sync drives the lens");

static mq_lens_vd_drive mbx_lens_vd_drive;
static DEFINE_MUTEX(lens_spi_mutex);	/* the ring only */
static DEFINE_MUTEX(lens_ioctl_mutex);	/* the request arguments below */

static VX_PI_STATE_S s_stPiState;
static VX_SPI_DATA_S s_stSpiDataWrite;
static VX_SPI_DATA_S s_stSpiDataRead;
static VX_VSYNC_SPI_DATA_S s_stVsyncSpiData;
// The motor thread's own copy of the record being written, so that a request filling
// s_stVsyncSpiData cannot change it in the middle of a pass.
static VX_VSYNC_SPI_DATA_S s_stVsyncSpiData_temp;
static VX_ND_SET_S s_stNdSet;
static VX_VSYNC_FREQ_SET_S s_stVsyncFreqSet;
static VX_LENS_CTRL_FREQ_SET_S s_stLensCtrlFps;
// The control rate in effect, 1 for 15 per second. s_stLensCtrlFps holds the requested one, which
// the motor thread takes over in an idle pass.
static u8 flg_lens_ctrl_fps;

/* Shared with the frame-sync and timer contexts: whole words, no lock. */
static int vsync_thread_exe;
static int vsync_thread_exe_15fps;
// Set when a frame sync starts a pass and cleared when a pass ends. Finding it still set at the
// next due sync means the thread is late.
static int vsync_thread_run_flg;
static int wake_thread;
static int flg_lens_init_timer_del;

/* Motor thread only. */
static int flg_lens_stop_exe;
// Passes left until the ND release word is written, 0 when none is pending.
static u32 nd_count;

/* Set up before the frame-sync callback can wake it (load while capture runs). */
static DECLARE_WAIT_QUEUE_HEAD(mthread_wq);
static struct task_struct *motor_task;
static struct timer_list init_timer;
static bool gpio_vd_held;
static bool gpio_rstb_held;

/* ---- drive ring ---- */

static int lens_vd_drive_set(const VX_VSYNC_SPI_DATA_S *rec)
{
	int ret = 0;

	mutex_lock(&lens_spi_mutex);
	// A full ring refuses the new record and keeps the queued ones, so moves already accepted
	// still run in order. After slot 31 the index wraps: (31 + 1) % 32 = 0.
	if (mbx_lens_vd_drive.count >= LENS_VD_RING_SIZE) {
		printk("mbx_lens_vd_drive set error!!!!!!\n");
		ret = -ENOSPC;
	} else {
		mbx_lens_vd_drive.arr[mbx_lens_vd_drive.last] = *rec;
		mbx_lens_vd_drive.last = (mbx_lens_vd_drive.last + 1) % LENS_VD_RING_SIZE;
		mbx_lens_vd_drive.count++;
	}
	mutex_unlock(&lens_spi_mutex);
	return ret;
}

static bool lens_vd_drive_get(VX_VSYNC_SPI_DATA_S *rec)
{
	bool got;

	mutex_lock(&lens_spi_mutex);
	got = mbx_lens_vd_drive.count != 0;
	if (got) {
		*rec = mbx_lens_vd_drive.arr[mbx_lens_vd_drive.first];
		mbx_lens_vd_drive.first = (mbx_lens_vd_drive.first + 1) % LENS_VD_RING_SIZE;
		mbx_lens_vd_drive.count--;
	}
	mutex_unlock(&lens_spi_mutex);
	return got;
}

static bool lens_vd_drive_empty(void)
{
	bool empty;

	mutex_lock(&lens_spi_mutex);
	empty = mbx_lens_vd_drive.count == 0;
	mutex_unlock(&lens_spi_mutex);
	return empty;
}

static void lens_vd_drive_init(void)
{
	int i;

	/* One line of its own, not the tail of whatever was logged before. */
	for (i = 0; i < LENS_VD_RING_SIZE; i++)
		printk(i ? KERN_CONT "%d " : "%d ", mbx_lens_vd_drive.arr[i].vari_pi_detect_flg);

	mutex_lock(&lens_spi_mutex);
	memset(&mbx_lens_vd_drive, 0, sizeof(mbx_lens_vd_drive));
	mutex_unlock(&lens_spi_mutex);

	/* Every load starts from the same state. */
	memset(&s_stPiState, 0, sizeof(s_stPiState));
	s_stVsyncFreqSet.flg_60Hz = 0;
	// Zero would be a valid request for filter out, so the empty mark is stored to keep the first
	// pass from moving the filter.
	s_stNdSet.data = LENS_ND_SETTING_NONE;
	s_stLensCtrlFps.data = 0;
	flg_lens_ctrl_fps = 0;
	flg_lens_stop_exe = 0;
	nd_count = 0;
	vsync_thread_exe = 0;
	vsync_thread_exe_15fps = 0;
	vsync_thread_run_flg = 0;
	wake_thread = 0;
}

/* ---- drive pass (motor thread) ---- */

static void lens_vd_group(u8 detect_flg, u8 detect_value, u8 pi, u8 stop_reg,
			  const VX_SPI_DATA_S *step, const VX_SPI_DATA_S *period)
{
	// The rule is tested when the record is written, not when it was queued, so it sees the latest
	// state. With flag 1 and value 1, a state of 1 sends the stop word and skips the record's step
	// and period; a state of 0 lets both through.
	if (detect_flg == 1 && detect_value == pi) {
		vx_ms41949_set_value(stop_reg, MS41949_STOP_WORD);
		return;
	}
	vx_ms41949_set_value(step->adr, step->data);
	vx_ms41949_set_value(period->adr, period->data);
}

// Sends a filter move and, some passes later, its release. The request is a single byte, so of
// several requests between two passes the last one wins.
static void lens_vd_nd_set(void)
{
	u8 nd;

	// Counted down before a new request is taken, so a fresh count is not shortened in its own
	// pass.
	if (nd_count && --nd_count == 0)
		vx_ms41949_set_value(MS41949_REG_ND, MS41949_ND_RELEASE);

	/* Taken and cleared in one step, so a request arriving meanwhile is kept. */
	nd = xchg(&s_stNdSet.data, LENS_ND_SETTING_NONE);
	if (nd != 0 && nd != 1)
		return;
	vx_ms41949_set_value(MS41949_REG_ND, nd ? MS41949_ND_IN : MS41949_ND_OUT);
	// Both counts last about 67 ms on frame-sync passes: two at 30 per second or one at 15. A new
	// move during the countdown starts it again.
	nd_count = flg_lens_ctrl_fps ? 1 : 2;
}

// One pass. With two records queued, passes 1 and 2 write them, pass 3 sends the stop words and
// pass 4 is the first that may change the rate.
static void lens_vd_drive(void)
{
	VX_VSYNC_SPI_DATA_S *rec = &s_stVsyncSpiData_temp;
	u8 fps;

	if (lens_vd_drive_get(rec)) {
		lens_vd_group(rec->comp_pi_detect_flg, rec->comp_pi_detect_value,
			      READ_ONCE(s_stPiState.pi[0]), MS41949_REG_COMP_STEP,
			      &rec->spi[0], &rec->spi[1]);
		lens_vd_group(rec->vari_pi_detect_flg, rec->vari_pi_detect_value,
			      READ_ONCE(s_stPiState.pi[3]), MS41949_REG_VARI_STEP,
			      &rec->spi[2], &rec->spi[3]);
		lens_vd_group(rec->vr3g_pi_detect_flg, rec->vr3g_pi_detect_value,
			      READ_ONCE(s_stPiState.pi[1]), MS41949_REG_3G_STEP,
			      &rec->spi[4], &rec->spi[5]);
		flg_lens_stop_exe = 1;
	} else if (flg_lens_stop_exe) {
		// Sent once per run of records; clearing the flag keeps idle passes from repeating the
		// stop words.
		vx_ms41949_set_value(MS41949_REG_COMP_STEP, MS41949_STOP_WORD);
		vx_ms41949_set_value(MS41949_REG_VARI_STEP, MS41949_STOP_WORD);
		vx_ms41949_set_value(MS41949_REG_3G_STEP, MS41949_STOP_WORD);
		flg_lens_stop_exe = 0;
	} else {
		/* The control rate changes only between drives. */
		fps = READ_ONCE(s_stLensCtrlFps.data);
		if (fps != flg_lens_ctrl_fps) {
			WRITE_ONCE(flg_lens_ctrl_fps, fps);
			if (fps) {
				vx_ms41949_set15fps_kova();
				printk("lens ctrl 15fps change\n");
			} else {
				vx_ms41949_set30fps_kova();
				printk("lens ctrl 30fps change\n");
			}
		}
	}

	lens_vd_nd_set();

	// Waits for an empty ring, so records queued at start-up are still driven by the timer even if
	// no frame sync arrives. The deletion may wait for a running callback and also copes with one
	// that re-arms itself, which is why it is done in this thread.
	if (READ_ONCE(flg_lens_init_timer_del) == 1 && lens_vd_drive_empty()) {
		WRITE_ONCE(flg_lens_init_timer_del, 0);
		del_timer_sync(&init_timer);
		printk("lens init timer delete\n");
	}
}

static int motor_vd_task(void *data)
{
	while (!kthread_should_stop()) {
		// A non-zero result means a signal broke the wait, so the conditions are tested again
		// without a drive pass.
		if (wait_event_interruptible(mthread_wq,
					     READ_ONCE(wake_thread) == 1 || kthread_should_stop()))
			continue;
		if (kthread_should_stop())
			break;
		// Cleared before the pass, so a wake-up that arrives during it leads to another pass.
		// Wake-ups that arrive before this point merge into one.
		WRITE_ONCE(wake_thread, 0);
		gpio_set_value(MOTOR_VD_GPIO, 1);
		lens_vd_drive();
		WRITE_ONCE(vsync_thread_run_flg, 0);
	}
	return 0;
}

static void lens_wake_motor(void)
{
	gpio_set_value(MOTOR_VD_GPIO, 0);
	// The flag goes up before the wake-up call, because the woken thread tests it and would
	// otherwise go back to sleep.
	WRITE_ONCE(wake_thread, 1);
	wake_up_interruptible(&mthread_wq);
}

/* ---- frame sync and start-up timer (must not sleep) ---- */

static void lensvsync_trig(int vipp_sel)
{
	int busy;

	if (vipp_sel != READ_ONCE(lensvsync_sel))
		return;

	if (READ_ONCE(s_stVsyncFreqSet.flg_60Hz)) {
		if (vsync_thread_exe == 0) {
			vsync_thread_exe = 1;
			return;
		}
		vsync_thread_exe = 0;
	}
	if (READ_ONCE(flg_lens_ctrl_fps) && vsync_thread_exe_15fps == 0) {
		vsync_thread_exe_15fps = 1;
		return;
	}
	vsync_thread_exe_15fps = 0;

	// A tick that finds the thread busy is dropped, but no record is lost: it stays in the ring
	// for a later pass.
	busy = READ_ONCE(vsync_thread_run_flg);
	if (busy) {
		printk(KERN_ERR "VD_PIN:0 ERROR!!!!!!!!---%d\n", busy);
		return;
	}
	/* Set before the wake-up: a thread that finishes first must clear it. */
	WRITE_ONCE(vsync_thread_run_flg, 1);
	lens_wake_motor();
}

#if LINUX_VERSION_CODE < KERNEL_VERSION(4, 15, 0)
static void lens_init_timer_callback(unsigned long data)
#else
static void lens_init_timer_callback(struct timer_list *t)
#endif
{
	// Re-arms itself first, so passes continue at this interval without any frame sync. It does
	// not touch vsync_thread_run_flg, so these wake-ups are outside the overrun check.
	mod_timer(&init_timer, jiffies + LENS_INIT_TIMER_TICKS);
	lens_wake_motor();
}

static void lens_init_timer_set(void)
{
	WRITE_ONCE(flg_lens_init_timer_del, 0);
#if LINUX_VERSION_CODE < KERNEL_VERSION(4, 15, 0)
	setup_timer(&init_timer, lens_init_timer_callback, 0);
#else
	timer_setup(&init_timer, lens_init_timer_callback, 0);
#endif
	mod_timer(&init_timer, jiffies + LENS_INIT_TIMER_TICKS);
}

static void motor_task_init(void)
{
	motor_task = kthread_create(motor_vd_task, NULL, "motor_vd_task");
	if (IS_ERR(motor_task)) {
		// NULL instead of the error pointer, so that unloading does not try to stop a thread that
		// was never created.
		motor_task = NULL;
		return;
	}
	wake_up_process(motor_task);
}

static void vx_motor_gpio_init(void)
{
	gpio_vd_held = gpio_request(MOTOR_VD_GPIO, "Motor_VD") == 0;
	gpio_direction_output(MOTOR_VD_GPIO, 1);
	gpio_rstb_held = gpio_request(MS41949_RSTB_GPIO, "Motor_RSTB") == 0;
	gpio_direction_output(MS41949_RSTB_GPIO, 0);
}

/* Only the lines this module got are given back. */
static void vx_motor_gpio_exit(void)
{
	if (gpio_vd_held)
		gpio_free(MOTOR_VD_GPIO);
	if (gpio_rstb_held)
		gpio_free(MS41949_RSTB_GPIO);
	gpio_vd_held = false;
	gpio_rstb_held = false;
}

/* ---- character device ---- */

#if LINUX_VERSION_CODE < KERNEL_VERSION(5, 0, 0)
#define lv_access_ok(write, p, n) access_ok((write) ? VERIFY_WRITE : VERIFY_READ, p, n)
#else
#define lv_access_ok(write, p, n) access_ok(p, n)
#endif

// copy_from_user returns the number of bytes left uncopied, not an error code, so any remainder
// becomes -EFAULT.
static int lens_copy_in(void *dst, const void __user *src, unsigned long n)
{
	if (!lv_access_ok(0, src, n) || copy_from_user(dst, src, n))
		return -EFAULT;
	return 0;
}

static int lens_copy_out(void __user *dst, const void *src, unsigned long n)
{
	if (!lv_access_ok(1, dst, n) || copy_to_user(dst, src, n))
		return -EFAULT;
	return 0;
}

/* The one-byte settings take 0 or 1; anything else is refused. */
static int lens_set_flag(u8 *flag, const void __user *src, const char *name)
{
	u8 v;

	if (lens_copy_in(&v, src, 1))
		return -EFAULT;
	// Tested in a local copy, so a refused value leaves the setting as it was. It also keeps
	// callers from storing LENS_ND_SETTING_NONE (0xFF).
	if (v > 1)
		return -EINVAL;
	WRITE_ONCE(*flag, v);
	printk("%s [%d]\r\n", name, v);
	return 0;
}

// The mutex is held through the whole request because the static argument records are shared by
// all callers. The motor thread does not take it, so what it reads is stored one byte at a time.
static long lensvsync_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	void __user *uarg = (void __user *)arg;
	VX_PI_STATE_S pi;
	long ret = 0;
	int i;

	mutex_lock(&lens_ioctl_mutex);
	switch (cmd) {
	case VX_MOTOR_UPDATE_PI_STATE:
		// Copied to a local first, so a failed copy leaves the previous states in force for the
		// stop rules.
		ret = lens_copy_in(&pi, uarg, sizeof(pi));
		if (ret) {
			LV_REQUEST_ERROR("VX_MOTOR_UPDATE_PI_STATE");
			break;
		}
		for (i = 0; i < 4; i++)
			WRITE_ONCE(s_stPiState.pi[i], pi.pi[i]);
		break;

	case VX_MOTOR_MS41949_WRITE:
		ret = lens_copy_in(&s_stSpiDataWrite, uarg, sizeof(s_stSpiDataWrite));
		if (ret) {
			LV_REQUEST_ERROR("VX_MOTOR_MS41949_WRITE");
			break;
		}
		if (s_stSpiDataWrite.adr > MS41949_REG_MAX)
			ret = -EINVAL;
		else if (vx_ms41949_set_value(s_stSpiDataWrite.adr, s_stSpiDataWrite.data))
			ret = -EIO;
		if (ret)
			LV_REQUEST_FAILED("VX_MOTOR_MS41949_WRITE");
		break;

	case VX_MOTOR_MS41949_READ:
		ret = lens_copy_in(&s_stSpiDataRead, uarg, sizeof(s_stSpiDataRead));
		if (ret) {
			LV_REQUEST_ERROR("VX_MOTOR_MS41949_READ");
			break;
		}
		if (s_stSpiDataRead.adr > MS41949_REG_MAX)
			ret = -EINVAL;
		else if (vx_ms41949_get_value(s_stSpiDataRead.adr, &s_stSpiDataRead.data))
			ret = -EIO;
		if (ret) {
			LV_REQUEST_FAILED("VX_MOTOR_MS41949_READ");
			break;
		}
		ret = lens_copy_out(uarg, &s_stSpiDataRead, sizeof(s_stSpiDataRead));
		if (ret)
			LV_REQUEST_ERROR("VX_MOTOR_MS41949_READ");
		break;

	case VX_MOTOR_PI_GET:
		// Returns the states last stored by VX_MOTOR_UPDATE_PI_STATE; nothing is sampled here.
		ret = lens_copy_out(uarg, &s_stPiState, sizeof(s_stPiState));
		if (ret)
			LV_REQUEST_ERROR("VX_MOTOR_PI_GET");
		break;

	case VX_MOTOR_MS41949_WRITE_VSYNC:
		ret = lens_copy_in(&s_stVsyncSpiData, uarg, sizeof(s_stVsyncSpiData));
		if (ret) {
			LV_REQUEST_ERROR("VX_MOTOR_MS41949_WRITE_VSYNC");
			break;
		}
		// Success means queued, not written to the chip. A full ring gives -ENOSPC, and the caller
		// has to send the record again.
		ret = lens_vd_drive_set(&s_stVsyncSpiData);
		break;

	case VX_MOTOR_ND_SET:
		ret = lens_set_flag(&s_stNdSet.data, uarg, "VX_MOTOR_ND_SET");
		if (ret == -EFAULT)
			LV_REQUEST_ERROR("VX_MOTOR_ND_SET");
		break;

	case VX_MOTOR_INIT_TIMER_DEL:
		// Only leaves a mark. The motor thread deletes the timer at the end of a pass that finds
		// the ring empty, so the timer may still run when this returns.
		WRITE_ONCE(flg_lens_init_timer_del, 1);
		break;

	case VX_MOTOR_VSYNC_FREQ_SET:
		ret = lens_set_flag(&s_stVsyncFreqSet.flg_60Hz, uarg, "VX_MOTOR_VSYNC_FREQ_SET");
		if (ret == -EFAULT)
			LV_REQUEST_ERROR("VX_MOTOR_VSYNC_FREQ_SET");
		break;

	case VX_MOTOR_LENS_CTRL_FREQ_SET:
		ret = lens_set_flag(&s_stLensCtrlFps.data, uarg, "VX_MOTOR_LENS_CTRL_FREQ_SET");
		if (ret == -EFAULT)
			LV_REQUEST_ERROR("VX_MOTOR_LENS_CTRL_FREQ_SET");
		break;

	default:
		/* The whole word must match: another size or direction is not ours. */
		ret = -ENOTTY;
		break;
	}
	mutex_unlock(&lens_ioctl_mutex);
	return ret;
}

/* Opening and closing hold no state: every exchange is one ioctl. */
static int lensvsync_open(struct inode *inode, struct file *filp)
{
	return 0;
}

static int lensvsync_release(struct inode *inode, struct file *filp)
{
	return 0;
}

static const struct file_operations lensvsync_fops = {
	.owner = THIS_MODULE,
	.open = lensvsync_open,
	.release = lensvsync_release,
	.unlocked_ioctl = lensvsync_ioctl,
};

/* Root only: the requests write any chip register. */
static struct miscdevice vsync_char_driver = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "lensvsync",
	.fops = &lensvsync_fops,
	.mode = 0600,
};

/* ---- load and unload ---- */

static int __init lensvsync_init(void)
{
	if (misc_register(&vsync_char_driver)) {
		LV_DRIVER_ERROR("vsync device register failed!\n");
		return -EFAULT;
	}
	vx_motor_gpio_init();
	vx_ms41949_reset();
	// A chip that fails its set-up is only logged and the load goes on; a failed device
	// registration is what makes the load fail.
	if (vx_ms41949_init_kova())
		LV_DRIVER_ERROR("vx_ms419494_init failed!\r\n");
	vx_isp_sync_task_register(lensvsync_trig);
	lens_vd_drive_init();
	motor_task_init();
	lens_init_timer_set();
	LV_DRIVER_DEBUG("lensvsync_init oK!\r\n");
	printk("[kova]lensvsync.ko   Ver.%d\n", LENSVSYNC_VERSION);
	return 0;
}

static void __exit lensvsync_exit(void)
{
	// The frame sync is detached first so that it starts no further pass. The timer goes after the
	// thread, which may itself be deleting it, and before the GPIO lines are freed, because its
	// callback drives Motor_VD.
	vx_isp_sync_task_unregister();
	if (motor_task)
		kthread_stop(motor_task);
	motor_task = NULL;
	del_timer_sync(&init_timer);
	vx_motor_gpio_exit();
	vx_spi_exit();
	misc_deregister(&vsync_char_driver);
	LV_DRIVER_DEBUG("lensvsync_exit oK!\r\n");
}

module_init(lensvsync_init);
module_exit(lensvsync_exit);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Lens motor drive on the video frame sync");
MODULE_VERSION("4");
