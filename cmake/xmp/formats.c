/* The formats a tune may have (MOD, S3M, XM and IT, those of libxmp's core
 * player), with the loaders the full library tries before the last of them,
 * in its order: a module goes to the same loader here as in Debian's
 * library, which reads its header alike (the first loader whose test takes
 * a file loads it). The full library's table names dozens more. */
#include <stddef.h>

#include "format.h"

extern const struct format_loader libxmp_loader_xm;
extern const struct format_loader libxmp_loader_mod;
extern const struct format_loader libxmp_loader_flt;
extern const struct format_loader libxmp_loader_st;
extern const struct format_loader libxmp_loader_it;
extern const struct format_loader libxmp_loader_s3m;

const struct format_loader *const format_loaders[7] = {
	&libxmp_loader_xm,
	&libxmp_loader_mod,
	&libxmp_loader_flt,
	&libxmp_loader_st,
	&libxmp_loader_it,
	&libxmp_loader_s3m,
	NULL
};

static const char *format_names[7];

const char *const *format_list(void)
{
	int i;

	for (i = 0; format_loaders[i] != NULL; i++)
		format_names[i] = format_loaders[i]->name;
	format_names[i] = NULL;
	return format_names;
}
