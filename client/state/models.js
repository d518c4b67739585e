// The model list: always the built-in models in their order; runtime entries
// for the same ids are merged under them (built-in id, label and detail win),
// and runtime entries for other ids are not offered.
import { defaultModels, FALLBACK_MODEL } from './catalog.js';

export function modelList(runtime) {
  const extra = new Map();
  const listed = runtime && Array.isArray(runtime.models) ? runtime.models : [];
  for (const entry of listed) {
    const record = typeof entry === 'string' ? { id: entry } : entry && typeof entry === 'object' ? entry : null;
    if (record && typeof record.id === 'string' && !extra.has(record.id)) extra.set(record.id, record);
  }
  return defaultModels.map((model) => ({ ...(extra.get(model.id) || {}), id: model.id, label: model.label, detail: model.detail }));
}

export function activeModelOf(state) {
  const list = modelList(state.runtime);
  return list.find((m) => m.id === state.model) || list[0];
}

/** Replaces an unknown selected model by the fallback; returns whether it changed. */
export function ensureSupportedModelOf(state) {
  const list = modelList(state.runtime);
  if (list.some((m) => m.id === state.model)) return false;
  state.model = list[0] ? list[0].id : FALLBACK_MODEL;
  return true;
}

/** The label of a model id, or the active model's label when unknown. */
export function modelLabelFor(state, id) {
  const found = modelList(state.runtime).find((m) => m.id === id);
  return (found || activeModelOf(state)).label;
}
