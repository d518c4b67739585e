// Change notices between the workspace's parts. The part that stores data
// says what changed; the parts that show it subscribe once at start (the
// wiring in controllers/boot.js), so saving never imports the drawing.

/** The changes that are announced: stored chats, stored tasks, the composer's settings. */
export const TOPICS = Object.freeze(['chats', 'tasks', 'composer']);

const listeners = new Map(TOPICS.map((topic) => [topic, new Set()]));

function listenersOf(topic) {
  const set = listeners.get(topic);
  if (!set) throw new Error(`unknown change "${topic}"`);
  return set;
}

/** Calls `listener` after each change of `topic`; the same function subscribed twice runs once. */
export function onChange(topic, listener) {
  listenersOf(topic).add(listener);
}

/** Announces a change of `topic` to its subscribers, in the order they subscribed. */
export function changed(topic) {
  for (const listener of listenersOf(topic)) listener();
}
