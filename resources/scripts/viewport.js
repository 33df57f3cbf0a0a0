// The viewport, and the part of it that scroll bars leave to the content.
(() => {
  const scroller = document.scrollingElement || document.documentElement;
  return JSON.stringify([innerWidth, innerHeight,
                         scroller ? scroller.clientWidth : innerWidth,
                         scroller ? scroller.clientHeight : innerHeight]);
})()
