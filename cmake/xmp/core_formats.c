/* The formats of libxmp's core player, in the order the full library tries
 * them (the full library's own table names dozens more, whose loaders the
 * core player leaves out). */
#include <stddef.h>

#include "format.h"

extern const struct format_loader libxmp_loader_xm;
extern const struct format_loader libxmp_loader_mod;
extern const struct format_loader libxmp_loader_it;
extern const struct format_loader libxmp_loader_s3m;

const struct format_loader *const format_loaders[5] = {
	&libxmp_loader_xm,
	&libxmp_loader_mod,
	&libxmp_loader_it,
	&libxmp_loader_s3m,
	NULL
};

static const char *const format_names[5] = {
	"Fast Tracker II", "Amiga Protracker/Compatible", "Impulse Tracker", "Scream Tracker 3", NULL
};

const char *const *format_list(void)
{
	return format_names;
}
