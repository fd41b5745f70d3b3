// Where a page's share service is: at the page's own origin when
// zorvex-share served the page (it names itself in the navigation's
// Server-Timing, which a page reads without a request), else the address
// the pages were built with (ZORVEX_SHARE_URL), else none. The player,
// which asks only for a short link it was given, tries its own origin too.
export const BUILT_URL = typeof ZORVEX_SHARE_URL === 'string' ? ZORVEX_SHARE_URL.replace(/\/+$/, '') : '';

const served = () => location.protocol === 'http:' || location.protocol === 'https:';

export function servedByShare() {
  if (!served()) return false;
  const nav = globalThis.performance?.getEntriesByType?.('navigation')?.[0];
  return !!nav?.serverTiming?.some((t) => t.name === 'zorvex-share');
}

export function shareService({ orOwnOrigin = false } = {}) {
  if (servedByShare()) return location.origin;
  if (BUILT_URL) return BUILT_URL;
  return orOwnOrigin && served() ? location.origin : null;
}
