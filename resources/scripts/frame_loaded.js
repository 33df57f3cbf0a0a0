// Frames report their own completion; the page's comes from the engine's load-finished event,
// which also follows a failed load.
(() => {
  if (window === window.top) return;
  const report = () => {
    try { window.webkit.messageHandlers.vistrelFrameLoaded.postMessage(location.href); }
    catch (e) {}
  };
  if (document.readyState === 'complete') report();
  else addEventListener('load', report, { once: true });
})();
