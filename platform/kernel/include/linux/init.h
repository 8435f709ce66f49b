#ifndef VXK_LINUX_INIT_H
#define VXK_LINUX_INIT_H

#define __init
#define __exit
#define __initdata

#endif
