// Films of the page start without a source or poster: merely having a film
// source makes the browser start its media engine and hold the load event
// until the film's metadata arrived, though the film sits far below the
// composer (and is never shown in the desktop window). The page writes their
// attributes as data-near-*; once a film comes within a viewport of the
// visible area, they become the real attributes and the film loads as written.

/** data-near-NAME becomes NAME on the film and its sources. */
const DEFERRED = ['preload', 'poster', 'src'];

/** How far outside the viewport a film starts loading: one viewport height. */
export const NEAR_MARGIN = '100% 0px';

const datasetKey = (name) => `near${name[0].toUpperCase()}${name.slice(1)}`;
const isDeferred = (node) => DEFERRED.some((name) => datasetKey(name) in node.dataset);
const sourcesOf = (video) => [...video.children].filter((child) => child.localName === 'source');

function applyDeferred(node) {
  for (const name of DEFERRED) {
    const key = datasetKey(name);
    if (!(key in node.dataset)) continue;
    node.setAttribute(name, node.dataset[key]);
    delete node.dataset[key];
  }
}

/** Gives a film its real attributes and starts its loading. */
export function loadFilm(video) {
  applyDeferred(video);
  sourcesOf(video).forEach(applyDeferred);
  video.load();
}

/** Watches the page's films and loads each when it comes near. */
export function installNearMedia(root = document) {
  const films = [...root.querySelectorAll('video')].filter((video) => isDeferred(video) || sourcesOf(video).some(isDeferred));
  if (films.length === 0) return;
  if (typeof globalThis.IntersectionObserver !== 'function') {
    films.forEach(loadFilm);
    return;
  }
  const observer = new globalThis.IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        observer.unobserve(entry.target);
        loadFilm(entry.target);
      }
    },
    { rootMargin: NEAR_MARGIN },
  );
  for (const film of films) observer.observe(film);
}
