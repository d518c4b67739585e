// Pure rules of the client: the panel an address opens, the legacy clean-up,
// the conversation window, titles and buckets, friendly errors, lifecycles,
// artifacts and the analytics filter.
import '../support/dom-env.mjs';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { panelFromParams } from '../../../client/state/panels.js';
import { sanitizeChats, isLegacyReply } from '../../../client/state/legacy.js';
import { conversationWindow, makeTitle, promptLengthBucket, attachmentCounts, requestBody } from '../../../client/state/conversation.js';
import { friendlyError, planRequiredCopy } from '../../../client/state/errors.js';
import { lifecycleView, showsActions, lifecycleAnnouncement } from '../../../client/state/lifecycle.js';
import { buildArtifact, artifactFileName } from '../../../client/state/artifacts.js';
import { modelList } from '../../../client/state/models.js';
import { createState } from '../../../client/state/state.js';
import { safeAnalyticsProperties, analyticsEventType } from '../../../client/controllers/analytics.js';

describe('initial panel', () => {
  for (const [query, expected] of [
    ['?panel=%20account%20', 'account'],
    ['?panel=history', ''],
    ['?panel=', ''],
    ['?panel=chat', 'chat'],
    ['', ''],
  ]) {
    test(query || 'no query', () => assert.equal(panelFromParams(new URLSearchParams(query)), expected));
  }
});

describe('legacy clean-up', () => {
  test('rewrites a canned reply from the prompt before it', () => {
    const chats = [
      {
        messages: [
          { role: 'user', content: '  Compare   these  ', attachments: [{}, {}] },
          { role: 'assistant', content: 'ok model=ruva-v5 done', mode: 'research' },
        ],
      },
    ];
    assert.equal(sanitizeChats(chats, 'agent'), 1);
    assert.equal(
      chats[0].messages[1].content,
      'Hi, I received your question. I also received 2 attachments and will use them as context. I will handle it in Deep Research mode. You said: Compare these',
    );
  });

  test('pattern rows', () => {
    for (const [content, legacy] of [
      ['MODE=Agent', true],
      ['this is a RUVA5 TEST REPLY', true],
      ['mode=', false],
      ['mode=1', false],
      ['uses attachment(s) here', true],
      ['attachments', false],
      ['from Test-Model-Service', true],
      ['model=ruva', true],
      ['an ordinary answer', false],
    ]) {
      assert.equal(isLegacyReply({ role: 'assistant', content }), legacy, content);
    }
    assert.equal(isLegacyReply({ role: 'user', content: 'mode=agent' }), false);
  });

  test('without a prompt, one attachment, unknown mode, long prompt', () => {
    const long = 'x'.repeat(200);
    const chats = [
      { messages: [{ role: 'assistant', content: 'mode=agent', mode: 'nope' }] },
      { messages: [{ role: 'user', content: long, attachments: [{}] }, { role: 'assistant', content: 'test-model-service' }] },
      { title: 'no messages' },
      null,
    ];
    assert.equal(sanitizeChats(chats, 'code'), 2);
    assert.equal(
      chats[0].messages[0].content,
      'Hi, I received your question. I will start from the current input. I will handle it in Agent mode. You said: this question',
    );
    assert.equal(
      chats[1].messages[1].content,
      `Hi, I received your question. I also received 1 attachment and will use them as context. I will handle it in Code mode. You said: ${'x'.repeat(120)}`,
    );
    assert.deepEqual(chats[2], { title: 'no messages' });
  });
});

describe('conversation window', () => {
  test('keeps the last 12 non-blank user and assistant messages as role and content', () => {
    const messages = [];
    for (let i = 0; i < 20; i += 1) messages.push({ role: i % 2 ? 'assistant' : 'user', content: `m${i}`, id: `x${i}`, extra: 1 });
    messages.splice(5, 0, { role: 'system', content: 'drop me' }, { role: 'assistant', content: '   ' });
    messages.push({ role: 'user', content: 'new prompt' }, { role: 'assistant', content: '' });
    const window = conversationWindow(messages);
    assert.equal(window.length, 12);
    assert.deepEqual(window.at(-1), { role: 'user', content: 'new prompt' });
    assert.deepEqual(window[0], { role: 'assistant', content: 'm9' });
    assert.ok(window.every((m) => Object.keys(m).join() === 'role,content'));
  });

  test('request body: fields in order, sources only in research', () => {
    const state = createState();
    const chat = { messages: [{ role: 'user', content: 'hi' }] };
    const body = requestBody(state, chat, [], '');
    assert.deepEqual(Object.keys(body), ['model', 'mode', 'thinking', 'contextLength', 'speed', 'responseStyle', 'sources', 'messages', 'attachments', 'stream', 'turnstileToken']);
    assert.deepEqual(body.sources, {});
    state.mode = 'research';
    state.sources.web = false;
    assert.deepEqual(requestBody(state, chat, [], 't').sources, { web: false, attachments: true, conversation: true });
  });

  test('titles, length buckets, attachment counts', () => {
    assert.equal(makeTitle('  a\n\n b\tc  '), 'a b c');
    assert.equal(makeTitle('y'.repeat(70)).length, 58);
    for (const [length, bucket] of [[0, 'empty'], [1, 'short'], [80, 'short'], [81, 'medium'], [400, 'medium'], [401, 'long'], [1200, 'long'], [1201, 'very_long']]) {
      assert.equal(promptLengthBucket('a'.repeat(length)), bucket, `length ${length}`);
    }
    assert.deepEqual(attachmentCounts([{ kind: 'image' }, { kind: 'text' }, { kind: 'file' }]), {
      attachmentCount: 3,
      imageAttachmentCount: 1,
      textAttachmentCount: 2,
    });
  });
});

describe('friendly errors', () => {
  const typeError = new TypeError('Failed to fetch');
  for (const [name, error, title, label] of [
    ['401 beats the browser-check flag', { status: 401, turnstileRequired: true }, 'Sign-in required', 'Sign in to continue'],
    ['browser check beats 403', { status: 403, turnstileRequired: true }, 'Browser check needed', 'Retry'],
    ['403', { status: 403 }, 'Permission required', 'Review permissions'],
    ['trial limit beats 429', { status: 429, rateLimited: true }, 'Trial limit reached', 'Limit reached'],
    ['429', { status: 429 }, 'Request limit reached', 'Try again shortly'],
    ['503', { status: 503 }, 'Service is unavailable', 'Service unavailable'],
    ['network failure', typeError, 'Connection interrupted', 'Offline'],
    ['other', { status: 400, message: 'Bad input' }, 'The request did not finish', 'Needs attention'],
    ['flag must be the boolean true', { status: 400, turnstileRequired: 'yes' }, 'The request did not finish', 'Needs attention'],
  ]) {
    test(name, () => {
      const friendly = friendlyError(error);
      assert.equal(friendly.title, title);
      assert.equal(friendly.label, label);
    });
  }

  test('bodies', () => {
    assert.match(friendlyError({ status: 503, guestCreditReleased: true }).body, /allowance was not used/);
    assert.doesNotMatch(friendlyError({ status: 500 }).body, /allowance/);
    assert.equal(friendlyError({ status: 400, message: 'Bad input' }).body, 'Bad input');
    assert.equal(friendlyError({}).body, 'Review the request and try again.');
  });

  test('plan-required copy', () => {
    assert.equal(planRequiredCopy(true, true), 'Choose a plan to continue, or log in for more free quota.');
    assert.equal(planRequiredCopy(true, false), 'Choose a corvix plan to continue.');
    assert.equal(planRequiredCopy(false, false), 'Choose a corvix plan before using protected live model calls.');
  });
});

describe('lifecycle', () => {
  // [lifecycle, generating now, status, label, animated, actions]
  for (const [lifecycle, generating, status, label, animated, actions] of [
    [undefined, true, 'queued', 'Queued', true, false],
    [{ status: 'working', label: 'Generating the result' }, true, 'working', 'Generating the result', true, false],
    [{ status: 'complete', label: '' }, true, 'complete', 'Complete', false, true],
    [{ status: 'failed' }, true, 'failed', 'Needs attention', false, false],
    [{ status: 'blocked' }, true, 'blocked', 'Access required', false, false],
    [{ status: 'mystery' }, true, 'mystery', 'Working', false, false],
    // Left behind by a page closed mid-request: drawn as it was, but still.
    [{ status: 'queued', label: 'Contacting model service' }, false, 'queued', 'Contacting model service', false, false],
    [{ status: 'working' }, false, 'working', 'Working', false, false],
  ]) {
    test(`${status}${generating ? '' : ', not generating'}`, () =>
      assert.deepEqual(lifecycleView(lifecycle, generating), { status, label, animated, actions }));
  }
  test('a reply without a lifecycle shows its actions', () => assert.equal(showsActions({ role: 'assistant' }), true));
  test('only the start and the ends are announced; failures and plan cards say their own text', () => {
    const statuses = ['queued', 'planning', 'working', 'reviewing', 'complete', 'stopped', 'failed', 'blocked', 'constructor', 'mystery'];
    assert.deepEqual(Object.fromEntries(statuses.map((s) => [s, lifecycleAnnouncement(s)])), {
      queued: 'Reply started', planning: '', working: '', reviewing: '', complete: 'Reply complete', stopped: 'Reply stopped',
      failed: '', blocked: '', constructor: '', mystery: '',
    });
  });
});

describe('artifacts', () => {
  const sources = { web: true, attachments: true, conversation: true };
  test('third research reply is version 3, sources in order', () => {
    const earlier = [{ mode: 'research', artifact: {} }, { mode: 'research', artifact: {} }, { mode: 'docs', artifact: {} }];
    const reply = { mode: 'research', content: 'Findings' };
    const artifact = buildArtifact(reply, [...earlier, reply], sources, 1);
    assert.equal(artifact.version, 3);
    assert.deepEqual(artifact.sources, ['Web requested', '1 file', 'This chat']);
    assert.equal(artifact.content, 'Findings');
    assert.deepEqual(buildArtifact(reply, [reply], { web: false, attachments: true, conversation: false }, 0).sources, ['Files enabled']);
  });

  test('no artifact for agent mode or a blank reply', () => {
    assert.equal(buildArtifact({ mode: 'agent', content: 'x' }, [], sources, 0), null);
    assert.equal(buildArtifact({ mode: 'docs', content: '  ' }, [], sources, 0), null);
    assert.deepEqual(buildArtifact({ mode: 'docs', content: 'x' }, [], sources, 2).sources, []);
  });

  test('file names', () => {
    assert.equal(artifactFileName({ title: 'Research brief', version: 2, extension: 'md' }), 'research-brief-v2.md');
    assert.equal(artifactFileName({ title: '!!!', version: 1, extension: 'md' }), 'corvix-artifact-v1.md');
    assert.equal(artifactFileName({ title: '  Big -- Plan!  ', version: 1, extension: 'md' }), 'big-plan-v1.md');
  });
});

describe('model list', () => {
  test('built-in models stay in order; runtime entries merge under them', () => {
    const list = modelList({ models: ['unknown-model', { id: 'ruva-v4.6', label: 'Other', extra: 1 }] });
    assert.deepEqual(list.map((m) => m.id), ['ruva-v5', 'ruva-v4.7-code', 'ruva-v4.6', 'ruva-v4.5']);
    assert.equal(list[2].label, 'V4.6');
    assert.equal(list[2].extra, 1);
  });
});

describe('analytics filter', () => {
  test('allow-list, tidy text, numbers and booleans as they are', () => {
    const out = safeAnalyticsProperties({
      label: '  a   b\n c ',
      title: 'x'.repeat(300),
      mode: '',
      model: null,
      status: 0,
      enabled: false,
      messageLength: 12,
    });
    assert.deepEqual(out, { label: 'a b c', title: 'x'.repeat(180), status: 0, enabled: false });
  });

  for (const [name, type] of [
    ['model_settings_reset', 'workspace'],
    ['task_saved', 'form'],
    ['chat_response_complete', 'success'],
    ['chat_response_failed', 'state'],
    ['source_toggled', 'click'],
    ['page_view', 'page'],
  ]) {
    test(`${name} is ${type}`, () => assert.equal(analyticsEventType(name), type));
  }
});
