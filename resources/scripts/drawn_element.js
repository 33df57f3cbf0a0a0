// Function body (selector): names the element the next drawings of the whole document are of,
// the first `selector` matches: inner_scroller.js grows it where its content scrolls inside it,
// pin_and_measure.js gives its box. Gives "found", "missing" (nothing matches), "empty" (the
// element has no size) or "invalid" (not a selector). Runs in our own world: the page's scripts
// cannot see or answer it.
window.vistrelTarget = null;
let element;
try {
  element = document.querySelector(selector);
} catch (error) {
  return 'invalid';
}
if (!element) return 'missing';
window.vistrelTarget = selector;
const box = element.getBoundingClientRect();
return box.width > 0 && box.height > 0 ? 'found' : 'empty';
