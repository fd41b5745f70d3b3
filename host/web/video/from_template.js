// The maker page's "save as video": the video script is not carried twice.
// The player template that the maker carries (for the pages it makes)
// holds it already; it is taken from there and run as a script of this
// page, after the maker's own script, whose interface it uses.
(function () {
  const template = window.ZORVEX_MAKER_DATA && window.ZORVEX_MAKER_DATA.template;
  const opening = '<script type="text/plain" id="zorvex-video">\n';
  const at = template ? template.indexOf(opening) : -1;
  if (at < 0) return;
  const start = at + opening.length;
  const code = template.slice(start, template.indexOf('<\/script>', start));
  const script = document.createElement('script');
  script.src = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
  document.body.append(script);
})();
