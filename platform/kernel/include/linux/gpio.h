/* Board GPIO lines (number = port x 32 + pin), legacy integer interface. */
#ifndef VXK_LINUX_GPIO_H
#define VXK_LINUX_GPIO_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

bool gpio_is_valid(int number);
int gpio_request(unsigned gpio, const char *label);
void gpio_free(unsigned gpio);
int gpio_direction_output(unsigned gpio, int value);
int gpio_direction_input(unsigned gpio);
void gpio_set_value(unsigned gpio, int value);
int gpio_get_value(unsigned gpio);

#ifdef __cplusplus
}
#endif

#endif
