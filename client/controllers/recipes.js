// Recipe cards: mode shortcuts drawn into the recipe container of the page's
// hidden state holder.
import { refs } from '../views/refs.js';
import { modes } from '../state/catalog.js';
import { el } from '../lib/dom.js';

export function renderRecipes() {
  const box = refs.recipes;
  if (!box) return;
  box.replaceChildren(
    ...modes.map((mode) => el('button', { className: 'recipe-card', type: 'button', dataset: { recipeMode: mode.id }, text: mode.title })),
  );
}
