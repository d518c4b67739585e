// The option tables the workspace offers: models, reasoning strengths, speeds and
// prompt modes. They live in catalog/models.json, shared with the service, so a
// model or mode is named in one place; the bundler inlines the JSON.
import catalog from '../../catalog/models.json' with { type: 'json' };

/** @typedef {{ id: string, label: string, detail: string }} Option */
/** @typedef {{ id: string, label: string, title: string, intro: string | null, placeholder: string }} Mode */

/** Built-in models in menu order; the first is the fallback. @type {readonly Option[]} */
export const defaultModels = Object.freeze(catalog.models.map((m) => Object.freeze({ ...m })));
export const FALLBACK_MODEL = defaultModels[0].id;

/** @type {readonly Option[]} */
export const thinkingOptions = Object.freeze(catalog.thinking.options.map((o) => Object.freeze({ ...o })));
export const DEFAULT_THINKING = catalog.thinking.default;

/** @type {readonly Option[]} */
export const speedOptions = Object.freeze(catalog.speed.options.map((o) => Object.freeze({ ...o })));
export const DEFAULT_SPEED = catalog.speed.default;

/** Prompt modes in cycling order; the first is shown for unknown ids. @type {readonly Mode[]} */
export const modes = Object.freeze(catalog.modes.map((m) => Object.freeze({ ...m })));
export const DEFAULT_MODE = modes[0].id;

const modeById = new Map(modes.map((m) => [m.id, m]));

/** The table entry of a mode id, or the first mode for an unknown id. */
export function modeEntry(id) {
  return modeById.get(id) || modes[0];
}

export function isKnownMode(id) {
  return modeById.has(id);
}

/** The label of a mode id; "Agent" (the first mode's label) for unknown ids. */
export function modeLabelFor(id) {
  return modeEntry(id).label;
}

/** The mode after `id` in table order, wrapping from the last to the first. */
export function nextModeId(id) {
  const index = modes.findIndex((m) => m.id === id);
  return modes[(index + 1) % modes.length].id;
}

/** The label of an option id, or the first option's label when the id is unknown. */
export function optionLabel(options, id) {
  return (options.find((o) => o.id === id) || options[0]).label;
}
