// Keys inside a menu: where each key moves from each item, skipping hidden
// and disabled items, and which item takes focus when a menu opens.
import { setBody } from '../support/dom-env.mjs';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { menuMoveTarget, moveInMenu, focusMenuItem, isKeyboardClick } from '../../../client/lib/menuKeys.js';

describe('menu moves', () => {
  for (const [key, at, count, target] of [
    ['ArrowDown', 0, 3, 1],
    ['ArrowDown', 2, 3, 0],
    ['ArrowDown', -1, 3, 0],
    ['ArrowUp', 1, 3, 0],
    ['ArrowUp', 0, 3, 2],
    ['ArrowUp', -1, 3, 2],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['ArrowDown', -1, 0, -1],
    ['ArrowRight', 0, 3, -1],
    ['Enter', 0, 3, -1],
    ['constructor', 0, 3, -1],
  ]) {
    test(`${key} from ${at} of ${count} goes to ${target}`, () => assert.equal(menuMoveTarget(key, at, count), target));
  }
});

function menu() {
  setBody(`
    <div role="menu">
      <button role="menuitem" id="a">A</button>
      <button role="menuitem" id="b" disabled>B</button>
      <div hidden><button role="menuitem" id="c">C</button></div>
      <button role="menuitemradio" id="d" aria-checked="true">D</button>
      <a role="menuitem" id="e" href="/pricing/">E</a>
    </div>`);
  return document.querySelector('[role="menu"]');
}

const key = (name, extra = {}) => new KeyboardEvent('keydown', { key: name, cancelable: true, ...extra });

describe('focus in a menu', () => {
  test('the arrows skip disabled and hidden items and wrap', () => {
    const node = menu();
    document.getElementById('a').focus();
    const seen = [];
    for (const name of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'End', 'Home']) {
      const event = key(name);
      assert.equal(moveInMenu(event, node), true);
      assert.equal(event.defaultPrevented, true);
      seen.push(document.activeElement.id);
    }
    assert.deepEqual(seen, ['d', 'e', 'a', 'e', 'e', 'a']);
  });

  test('other keys and modified arrows are left to the page', () => {
    const node = menu();
    document.getElementById('a').focus();
    for (const event of [key('Tab'), key('ArrowDown', { ctrlKey: true }), key('ArrowDown', { altKey: true })]) {
      assert.equal(moveInMenu(event, node), false);
      assert.equal(event.defaultPrevented, false);
      assert.equal(document.activeElement.id, 'a');
    }
  });

  test('opening puts focus on the checked item, else the first', () => {
    const node = menu();
    focusMenuItem(node);
    assert.equal(document.activeElement.id, 'd');
    document.getElementById('d').setAttribute('aria-checked', 'false');
    focusMenuItem(node);
    assert.equal(document.activeElement.id, 'a');
  });

  test('a click from Enter or Space has no pointer detail', () => {
    assert.equal(isKeyboardClick(new MouseEvent('click', { detail: 0 })), true);
    assert.equal(isKeyboardClick(new MouseEvent('click', { detail: 1 })), false);
    assert.equal(isKeyboardClick(undefined), false);
  });
});
