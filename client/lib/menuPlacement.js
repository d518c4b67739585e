// Where the pop-up menus open, from their opener's box and the window size.
// The widths reserved here are the menus' styled widths plus their margin,
// so a menu never runs past the window's right edge.

const clamp = (value, low, high) => Math.max(low, Math.min(value, high));

/** The toolkit menu: under the plus button, at most 300 px from the bottom. */
export function toolkitMenuPlacement(opener, viewport) {
  return {
    top: Math.min(opener.bottom + 8, viewport.height - 300),
    left: clamp(opener.left, 10, viewport.width - 306),
  };
}

/** The more menu: its right edge at the button's right, opening upwards. */
export function moreMenuPlacement(opener, viewport) {
  return {
    left: Math.max(8, Math.min(opener.right - 224, viewport.width - 232)),
    bottom: Math.max(8, viewport.height - opener.top + 8),
  };
}

/** The title menu: under its opener, at most 150 px from the bottom. */
export function titleMenuPlacement(opener, viewport) {
  return {
    top: Math.min(opener.bottom + 7, viewport.height - 150),
    left: clamp(opener.left, 10, viewport.width - 190),
  };
}
