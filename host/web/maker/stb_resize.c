// stb's resampler, the one piece of stb the content side uses: it reads no file.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
