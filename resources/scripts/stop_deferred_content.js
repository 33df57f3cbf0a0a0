// A function body, called with the number `run`: sent when the caller's wait ends first, so
// that run of deferred_content.js stops its walk and the page is at its top as soon as it gives
// its thread back, an inner scroller it was walking where the page had it.
window.vistrelStoppedRun = run;
scrollTo(0, 0);
const walked = window.vistrelWalked;
if (walked) {
  walked.element.scrollTop = walked.top;
  walked.element.scrollLeft = walked.left;
  window.vistrelWalked = null;
}
