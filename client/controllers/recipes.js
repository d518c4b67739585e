// Recipe cards: mode shortcuts drawn once at start into the recipe container
// of the page's hidden state holder. A card switches the mode and opens the
// chat.
import { RECIPES } from '../state/tools.js';
import { refs } from '../views/refs.js';
import { el } from '../lib/dom.js';
import { setMode } from './composer.js';
import { setPanel } from './panels.js';

export function renderRecipes() {
  const box = refs.recipes;
  if (!box) return;
  box.replaceChildren(
    ...RECIPES.map((recipe) => {
      const card = el('button', { className: 'recipe-card', type: 'button', dataset: { recipeMode: recipe.mode } }, [
        el('strong', { text: recipe.title }),
        el('span', { text: recipe.description }),
      ]);
      card.addEventListener('click', () => {
        setMode(recipe.mode, 'recipe_card');
        setPanel('chat');
      });
      return card;
    }),
  );
}
