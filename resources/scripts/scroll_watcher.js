// Runs in the page's own world before its scripts: tells us once when the page watches what
// comes into view (an intersection observer, a scroll or wheel listener or handler property,
// an onscroll attribute in the markup), the way pages load pictures on scrolling. Only such a
// page is taken through its height before a drawing; the page's own behaviour is unchanged.
(() => {
  let told = false;
  const tell = () => {
    if (told) return;
    told = true;
    try { window.webkit.messageHandlers.vistrelWatchesScrolling.postMessage(''); } catch (e) {}
  };
  const Observer = window.IntersectionObserver;
  if (Observer && Observer.prototype.observe) {
    const observe = Observer.prototype.observe;
    Observer.prototype.observe = function (...args) { tell(); return observe.apply(this, args); };
  }
  const listen = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, ...args) {
    if (type === 'scroll' || type === 'wheel') tell();
    return listen.call(this, type, ...args);
  };
  // The window's handler properties are its own; the others come from the prototypes.
  for (const target of [window, Window.prototype, Document.prototype, HTMLElement.prototype]) {
    for (const name of ['onscroll', 'onwheel']) {
      const property = Object.getOwnPropertyDescriptor(target, name);
      if (!property || !property.set || !property.configurable) continue;
      const set = property.set;
      Object.defineProperty(target, name, {
        ...property,
        set(value) { if (value) tell(); return set.call(this, value); },
      });
    }
  }
  listen.call(document, 'DOMContentLoaded', () => {
    if (document.querySelector('[onscroll], [onwheel]')) tell();
  });
})();
