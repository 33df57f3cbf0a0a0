// A function body, called with the number `run`: sent when the caller's wait ends first, so
// that run of deferred_content.js stops its walk and the page is at its top as soon as it gives
// its thread back.
window.vistrelStoppedRun = run;
scrollTo(0, 0);
