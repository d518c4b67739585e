// The accessibility audit of the workspace page: axe-core (WCAG 2.1 A/AA and
// best practice) over every state a user can open, reached by clicks in one
// page per viewport, at a wide and a narrow viewport, with no colour
// preference, with more contrast asked for and with forced colours. Any
// finding fails, except the ones in ALLOWED, each with its reason.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn } from '../../support/standin.mjs';
import { auditPage, VIEWPORTS } from '../../support/axe.mjs';
import { WORKSPACE_ROUTES, chatAnswers } from '../support/answers.mjs';
import { siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus } from '../support/browser.mjs';

/**
 * Findings that stay, each for a reason the page cannot change: a rule on the
 * elements `selector` matches, under the colour preferences in `modes` (all
 * when absent).
 */
const ALLOWED = [
  {
    rule: 'label-content-name-mismatch',
    selector: '.model-select, .rail-item[data-panel="artifacts"], .invite-access-button, .message-action-retry',
    reason:
      'fixed texts pair these visible labels with other names: "V5" is the model button "Choose model", "corvix Work" with its ' +
      '"Beta" badge is named "corvix Work", "Invite & access / Share the workspace" is "Invite and access", "Retry" is "Try again"',
  },
];

let standin;
let browser;

before(async () => {
  standin = await startStandIn({ siteDir: siteDir(), routes: WORKSPACE_ROUTES });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await standin?.close();
});

const isNarrow = (page) => page.viewportSize().width <= 760;

/** Opens the side rail first where it is a drawer. */
async function railClick(page, selector) {
  if (isNarrow(page)) {
    await page.click('[data-action="toggle-mobile-rail"]');
    await page.waitForSelector('.app-shell.mobile-rail-open');
  }
  await page.click(selector);
}

async function moreEntry(page, action) {
  await railClick(page, '[data-action="toggle-more-menu"]');
  await page.click(`.more-menu [data-more-action="${action}"]`);
}

async function closeDialog(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('[data-dialog]').open);
}

async function closePanel(page) {
  await page.click('[data-action="close-panel"]');
  await page.waitForSelector('.app-shell[data-panel="chat"]');
}

async function send(page, answer, text) {
  standin.route('POST /api/chat', answer);
  await sendPrompt(page, text);
  await lastReplyStatus(page);
}

const escape = (page) => page.keyboard.press('Escape');

const DIALOG = ['[data-dialog]'];
const DRAWER = ['[data-tool-drawer]'];
const MESSAGES = ['#messages', 'body > .toast'];

/**
 * Every state, in the order they are reached: `reach` opens it from the
 * resting workspace, `leave` returns there. The structure rules run over the
 * whole page each time; the colour rules over `scope`, what the state adds
 * (the whole page for the first).
 */
const STATES = [
  { name: 'empty workspace', scope: null, reach: async () => {}, leave: async () => {} },
  { name: 'toolkit menu', scope: ['.toolkit-menu'], reach: (page) => page.click('[data-action="attach"]'), leave: escape },
  { name: 'model menu', scope: ['.model-menu'], reach: (page) => page.click('[data-action="toggle-models"]'), leave: escape },
  ...['model', 'thinking', 'speed'].map((panel) => ({
    name: `model menu, ${panel} submenu`,
    scope: ['.model-submenu'],
    // The row is focused, which opens its submenu as a click does: a pointer
    // resting over the menu while the opened submenu moves it could hover
    // another row and close the submenu again, at a time of the browser's
    // choosing.
    reach: async (page) => {
      await page.click('[data-action="toggle-models"]');
      await page.waitForSelector('.model-menu:not([hidden])');
      await page.focus(`.model-setting-row[data-model-panel="${panel}"]`);
      await page.waitForSelector('.model-submenu:not([hidden])');
    },
    leave: escape,
  })),
  { name: 'more menu', scope: ['.more-menu'], reach: (page) => railClick(page, '[data-action="toggle-more-menu"]'), leave: escape },
  ...['about', 'help'].map((action) => ({ name: `${action} dialog`, scope: DIALOG, reach: (page) => moreEntry(page, action), leave: closeDialog })),
  ...['account', 'tasks', 'api', 'artifacts', 'code', 'swarm'].map((panel) => ({
    name: `${panel} panel`,
    scope: DRAWER,
    reach: (page) => railClick(page, `.rail-item[data-panel="${panel}"]`),
    leave: closePanel,
  })),
  ...['settings', 'invite'].map((action) => ({ name: `${action} panel`, scope: DRAWER, reach: (page) => moreEntry(page, action), leave: closePanel })),
  {
    name: 'plugins panel',
    scope: DRAWER,
    reach: async (page) => {
      await page.click('[data-action="attach"]');
      await page.click('.toolkit-menu [data-toolkit-action="plugins"]');
    },
    leave: closePanel,
  },
  {
    name: 'narrow drawer or collapsed rail',
    scope: ['.side-rail'],
    reach: (page) => page.click(isNarrow(page) ? '[data-action="toggle-mobile-rail"]' : '[data-action="toggle-sidebar"]'),
    leave: (page) => page.click(isNarrow(page) ? '.side-rail [data-action="toggle-sidebar"]' : '[data-action="toggle-sidebar"]'),
  },
  {
    name: 'feedback dialog',
    scope: ['[data-feedback-backdrop]'],
    reach: (page) => page.click('[data-feedback-bubble]'),
    leave: escape,
  },
  {
    name: 'a complete reply',
    scope: MESSAGES,
    reach: (page) => send(page, chatAnswers.stream(['A **short** answer with `code`.\n\n```js\nconst x = 1;\n```']), 'Explain'),
    leave: async () => {},
  },
  {
    name: 'history search',
    scope: ['.side-rail'],
    reach: (page) => railClick(page, '[data-action="toggle-history-search"]'),
    leave: async (page) => {
      await page.click('[data-action="toggle-history-search"]');
      if (isNarrow(page)) await page.click('.side-rail [data-action="toggle-sidebar"]');
    },
  },
  {
    name: 'rename dialog',
    scope: DIALOG,
    reach: async (page) => {
      if (isNarrow(page)) await page.click('[data-action="toggle-mobile-rail"]');
      await page.dblclick('.history-item-open');
      await page.waitForFunction(() => document.querySelector('[data-dialog]').open);
    },
    leave: closeDialog,
  },
  {
    name: 'delete dialog',
    scope: DIALOG,
    reach: (page) => railClick(page, '.history-item [data-history-action="delete"]'),
    leave: closeDialog,
  },
  { name: 'an error card', scope: MESSAGES, reach: (page) => send(page, chatAnswers.status(500, {}), 'Fail please'), leave: async () => {} },
  { name: 'a plan-required card', scope: MESSAGES, reach: (page) => send(page, { status: 402 }, 'Premium please'), leave: async () => {} },
];

/** A signed-in account with a plan and one key: the panels draw their Sign out, Manage and key buttons. */
const SIGNED_IN_ROUTES = {
  'GET /api/auth/session': {
    json: {
      authenticated: true,
      googleConfigured: true,
      user: { name: 'Ada', email: 'ada@example.test' },
      billing: { active: true, planId: 'orlen', planName: 'Orlen', currentPeriodEnd: '2027-01-31T00:00:00Z', remaining: { agentCredits: 50, swarmUses: 4, ruvaCodeCredits: 20 } },
    },
  },
  'GET /api/account/api-keys': { json: { ok: true, keys: [{ id: 'k1', name: 'Build server', prefix: 'cvx_ab', status: 'active', dailyLimit: 0 }] } },
};

const SIGNED_IN_STATES = [
  ...['account', 'api'].map((panel) => ({
    name: `signed in, ${panel} panel`,
    scope: DRAWER,
    reach: async (page) => {
      await railClick(page, `.rail-item[data-panel="${panel}"]`);
      await page.locator('[data-tool-body] button').first().waitFor();
    },
    leave: closePanel,
  })),
  {
    name: 'signed in, key manager dialog',
    scope: DIALOG,
    reach: async (page) => {
      await railClick(page, '.rail-item[data-panel="account"]');
      await page.getByRole('button', { name: 'Manage API keys' }).click();
      await page.locator('[data-dialog] [data-api-key-form]').waitFor();
    },
    leave: closeDialog,
  },
];

describe('workspace audit', () => {
  test('wide (1280 px), signed in with a plan: the account panel, the key panel and the key dialog pass', async () => {
    standin.reset();
    for (const [route, answer] of Object.entries(SIGNED_IN_ROUTES)) standin.route(route, answer);
    const { context, page, errors } = await openPage(browser, { viewport: VIEWPORTS[0] });
    try {
      await openWorkspace(page, standin.origin);
      await page.locator('[data-auth-label]', { hasText: 'Ada' }).waitFor();
      const findings = [];
      for (const state of SIGNED_IN_STATES) {
        await state.reach(page);
        findings.push(...(await auditPage(page, `wide ${state.name}`, { allowed: ALLOWED, colourScope: state.scope })));
        await state.leave(page);
      }
      assert.equal(findings.length, 0, findings.join('\n'));
      assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
    } finally {
      await context.close();
    }
  });

  for (const viewport of VIEWPORTS) {
    test(`${viewport.name} (${viewport.width} px): every state passes with and without more contrast`, async () => {
      standin.reset();
      const { context, page, errors } = await openPage(browser, { viewport });
      try {
        await openWorkspace(page, standin.origin);
        const findings = [];
        for (const state of STATES) {
          await state.reach(page);
          findings.push(...(await auditPage(page, `${viewport.name} ${state.name}`, { allowed: ALLOWED, colourScope: state.scope })));
          await state.leave(page);
        }
        assert.equal(findings.length, 0, findings.join('\n'));
        assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
      } finally {
        await context.close();
      }
    });
  }
});
