// Placement arithmetic: the model menu and submenu, the sidebar width, and
// the floating controls' stored positions.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  placeModelMenu, placeModelSubmenu, clampSidebarWidth, sidebarMaxWidth, describeFloating, resolveFloating, clampFloating, arrowStep,
} from '../../../client/lib/geometry.js';

const rect = (left, top, width, height) => ({ left, top, width, height, right: left + width, bottom: top + height });

describe('model menu placement', () => {
  const button = rect(500, 640, 60, 34);
  for (const [name, input, expected] of [
    [
      'wide composer gives the widest menu, submenu room reserved',
      { composer: rect(200, 500, 600, 150), viewport: { width: 1280, height: 1000 }, contentHeight: 200 },
      { width: 226, side: 'below', reserveSubmenu: true, maxHeight: 332 },
    ],
    [
      'narrow viewport reserves no submenu room',
      { composer: rect(10, 100, 380, 150), viewport: { width: 400, height: 800 }, contentHeight: 200 },
      { width: 226, reserveSubmenu: false },
    ],
    [
      'little room below and more above: opens above at most 360 high',
      { composer: rect(200, 600, 600, 100), viewport: { width: 1280, height: 768 }, contentHeight: 500 },
      { side: 'above', maxHeight: 360 },
    ],
    [
      'space below of 300 opens below even with more above',
      { composer: rect(200, 400, 600, 50), viewport: { width: 1280, height: 768 }, contentHeight: 200 },
      { side: 'below', maxHeight: 300 },
    ],
    [
      'a locked side is kept',
      { composer: rect(200, 600, 600, 100), viewport: { width: 1280, height: 768 }, contentHeight: 200, lockedSide: 'below' },
      { side: 'below', maxHeight: 140 },
    ],
    [
      'composer narrower than 210 still gives 210',
      { composer: rect(0, 100, 150, 100), viewport: { width: 1280, height: 800 }, contentHeight: 100 },
      { width: 210 },
    ],
  ]) {
    test(name, () => {
      const placed = placeModelMenu({ button, ...input });
      for (const [key, value] of Object.entries(expected)) assert.equal(placed[key], value, key);
    });
  }

  test('left is centred on the button and clamped before the submenu room', () => {
    const composer = rect(200, 100, 600, 150);
    const viewport = { width: 1280, height: 900 };
    assert.equal(placeModelMenu({ button: rect(500, 200, 60, 34), composer, viewport, contentHeight: 100 }).left, 530 - 113);
    // Far right: limited to 1280 - 226 - 10 - 266.
    assert.equal(placeModelMenu({ button: rect(1200, 200, 60, 34), composer, viewport, contentHeight: 100 }).left, 778);
    assert.equal(placeModelMenu({ button: rect(0, 200, 10, 34), composer, viewport, contentHeight: 100 }).left, 10);
  });

  test('top: composer bottom + 8 below; composer top - 8 - used height above', () => {
    const viewport = { width: 1280, height: 768 };
    assert.equal(placeModelMenu({ button, composer: rect(200, 100, 600, 150), viewport, contentHeight: 200 }).top, 258);
    assert.equal(placeModelMenu({ button, composer: rect(200, 600, 600, 100), viewport, contentHeight: 200 }).top, 392);
  });
});

describe('submenu placement', () => {
  const viewport = { width: 1280, height: 800 };
  for (const [name, menu, placement, left] of [
    ['right of the menu', rect(400, 300, 226, 200), 'right', 632],
    ['left of the menu', rect(1000, 300, 226, 200), 'left', 734],
    ['clamped when neither side fits', rect(100, 300, 226, 200), 'clamped', 332],
  ]) {
    test(name, () => {
      const vp = name.startsWith('clamped') ? { width: 560, height: 800 } : viewport;
      const placed = placeModelSubmenu({ menu, row: rect(menu.left, 320, 226, 38), viewport: vp, contentHeight: 150 });
      assert.equal(placed.placement, placement);
      assert.equal(placed.left, name.startsWith('clamped') ? Math.min(332, 560 - 260 - 10) : left);
      assert.equal(placed.top, 314);
    });
  }
});

describe('sidebar width', () => {
  for (const [value, windowWidth, expected] of [
    [undefined, 1200, 230],
    ['abc', 1200, 230],
    [500, 1200, 360],
    [500, 600, 196],
    [100, 1200, 196],
    [262.4, 1200, 262],
    [300, 700, 280],
  ]) {
    test(`${value} in a ${windowWidth}px window gives ${expected}`, () => assert.equal(clampSidebarWidth(value, windowWidth), expected));
  }
  test('maximum never drops below 196', () => {
    assert.equal(sidebarMaxWidth(700), 280);
    assert.equal(sidebarMaxWidth(300), 196);
    assert.equal(sidebarMaxWidth(2000), 360);
  });
});

describe('floating positions', () => {
  const size = { width: 100, height: 40 };
  test('a control in the lower-right quarter keeps its distance to those edges', () => {
    const record = describeFloating(1000, 700, size, { width: 1200, height: 800 });
    assert.deepEqual(record, { left: 1000, top: 700, right: 100, bottom: 60, anchorX: 'right', anchorY: 'bottom' });
    assert.deepEqual(resolveFloating(record, size, { width: 900, height: 600 }), { left: 700, top: 500 });
  });

  test('a control in the upper-left quarter keeps left and top', () => {
    const record = describeFloating(40, 30, size, { width: 1200, height: 800 });
    assert.equal(record.anchorX, 'left');
    assert.deepEqual(resolveFloating(record, size, { width: 500, height: 400 }), { left: 40, top: 30 });
  });

  test('clamped inside the margin (8 at 680 wide and less, else 12)', () => {
    assert.deepEqual(clampFloating(-50, 5000, size, { width: 1200, height: 800 }), { left: 12, top: 748 });
    assert.deepEqual(clampFloating(-50, -5, size, { width: 680, height: 800 }), { left: 8, top: 8 });
  });

  for (const [name, record] of [
    ['not an object', 'left'],
    ['an array', [1, 2]],
    ['no usable coordinates', { left: 'a', top: null }],
    ['null', null],
  ]) {
    test(`a stored record that is ${name} gives no position`, () => assert.equal(resolveFloating(record, size, { width: 800, height: 600 }), null));
  }
});

describe('arrow keys', () => {
  for (const [key, large, step] of [
    ['ArrowLeft', false, { dx: -12, dy: 0 }],
    ['ArrowRight', false, { dx: 12, dy: 0 }],
    ['ArrowUp', false, { dx: 0, dy: -12 }],
    ['ArrowDown', true, { dx: 0, dy: 32 }],
    ['ArrowLeft', true, { dx: -32, dy: 0 }],
    ['Enter', false, null],
    ['toString', false, null],
  ]) {
    test(`${key}${large ? ' with Shift' : ''}`, () => assert.deepEqual(arrowStep(key, large), step));
  }
});
