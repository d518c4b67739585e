// Every media file the site carries, with its kind and size: the one list that
// the generator writes and the checker verifies. Paths are relative to public/.

// The sixteen content pages in page order (the manifest's order); the media key is
// the page key with "/" replaced by "-".
export const INNER_PAGES = [
  'api-cost-calculator', 'local-deployment', 'run-locally', 'hardware-requirements', 'context-window',
  'open-source', 'benchmarks', 'faq', 'features', 'tools', 'use-cases', 'code', 'review',
  'alternatives', 'vs/glm-5-2', 'blog',
];
export const mediaKey = (slug) => slug.replace(/\//g, '-');

export const GALLERY_NUMBERED = [
  'ruva5-01-ink-infinity', 'ruva5-02-agentic-coding', 'ruva5-03-one-million-context', 'ruva5-04-open-frontier',
  'ruva5-05-ruva-work', 'ruva5-06-native-vision', 'ruva5-07-v5-swarm', 'ruva5-08-ruva-code', 'ruva5-09-ruva-api',
  'ruva5-10-flagship-hero',
];
export const STORY_KEYS = ['deep-research', 'evaluation-workflow', 'file-workspace', 'long-context', 'multi-format', 'trust-boundaries'];
export const PRODUCT_FILMS = ['code-to-product', 'frontier-film', 'million-context', 'swarm-lab', 'workflow-brief'];

export const GALLERY_DIR = 'assets/ruva-gallery';
export const STORY_DIR = 'assets/ruva-story';
export const VIDEO_DIR = 'assets/ruva-videos';
export const MANIFEST = `${VIDEO_DIR}/inner-page-media-manifest.json`;

export const IMAGE = [1280, 720];
export const STORY_IMAGE = [1672, 941];
export const FILM = [1280, 720];
export const INNER_FILM = { seconds: 8, fps: 12 };

// The gallery image of this page doubles as its film's poster, byte for byte.
export const SHARED_POSTER = {
  from: `${GALLERY_DIR}/ruva5-inner-hardware-requirements.png`,
  to: `${VIDEO_DIR}/ruva5-inner-hardware-requirements-poster.png`,
};

// [path, kind, width, height, seconds?]
export function expectedFiles() {
  const files = [];
  const png = (p, [w, h]) => files.push({ path: p, kind: 'png', width: w, height: h });
  const webm = (p, [w, h], seconds) => files.push({ path: p, kind: 'webm', width: w, height: h, seconds });
  for (const k of GALLERY_NUMBERED) png(`${GALLERY_DIR}/${k}.png`, IMAGE);
  png(`${GALLERY_DIR}/ruva5-submission-logo.png`, IMAGE);
  for (const slug of INNER_PAGES) {
    const key = mediaKey(slug);
    png(`${GALLERY_DIR}/ruva5-inner-${key}.png`, IMAGE);
    webm(`${VIDEO_DIR}/ruva5-inner-${key}.webm`, FILM, INNER_FILM.seconds);
    png(`${VIDEO_DIR}/ruva5-inner-${key}-poster.png`, FILM);
  }
  for (const k of STORY_KEYS) {
    png(`${STORY_DIR}/${k}.png`, STORY_IMAGE);
    png(`${STORY_DIR}/${k}-v2.png`, STORY_IMAGE);
  }
  webm(`${STORY_DIR}/ruva5-workflow.webm`, FILM);
  webm(`${STORY_DIR}/ruva5-workflow-v2.webm`, FILM);
  png(`${STORY_DIR}/ruva5-workflow-poster-v2.png`, FILM);
  for (const name of PRODUCT_FILMS) {
    webm(`${VIDEO_DIR}/ruva-v5-${name}.webm`, FILM);
    png(`${VIDEO_DIR}/ruva-v5-${name}-poster.png`, FILM);
  }
  files.push({ path: MANIFEST, kind: 'json' });
  return files;
}

// The manifest's record of one content page, from the sizes of its three files.
export function manifestEntry(slug, sizeOf) {
  const key = mediaKey(slug);
  const image = `ruva5-inner-${key}.png`;
  const poster = `ruva5-inner-${key}-poster.png`;
  const video = `ruva5-inner-${key}.webm`;
  return {
    slug, image, poster, video,
    imageBytes: sizeOf(`${GALLERY_DIR}/${image}`),
    posterBytes: sizeOf(`${VIDEO_DIR}/${poster}`),
    videoBytes: sizeOf(`${VIDEO_DIR}/${video}`),
  };
}

// Builds the manifest; `generatedAt` is kept from the previous one when nothing
// it records has changed, so a rerun that changes no media leaves it untouched.
export function buildManifest(sizeOf, previous, now = new Date()) {
  const results = INNER_PAGES.map((slug) => manifestEntry(slug, sizeOf));
  const same = previous && JSON.stringify(previous.results) === JSON.stringify(results);
  return {
    generatedAt: same && previous.generatedAt ? previous.generatedAt : now.toISOString(),
    duration: INNER_FILM.seconds,
    fps: INNER_FILM.fps,
    pageCount: INNER_PAGES.length,
    uniqueImages: new Set(results.map((r) => r.image)).size,
    uniqueVideos: new Set(results.map((r) => r.video)).size,
    results,
  };
}
