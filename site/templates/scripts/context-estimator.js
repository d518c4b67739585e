// Context size estimator. Counts characters, words and approximate tokens of
// the pasted text on load and on every edit, and says how to handle input of
// that size. Runs entirely in the page: nothing is sent or stored.
(function () {
  var tool = document.querySelector('[data-context-tool]');
  if (!tool) return;
  var area = tool.querySelector('[data-context-text]');
  if (!area) return;

  function write(name, text) {
    var el = tool.querySelector('[data-context-result="' + name + '"]');
    if (el) el.textContent = text;
  }

  function handling(tokens) {
    if (tokens < 2000) return 'Send as one focused prompt';
    if (tokens < 20000) return 'Add a source map first';
    return 'Summarize or split first';
  }

  function update() {
    var text = area.value;
    var trimmed = text.trim();
    var chars = text.length;
    var words = trimmed ? trimmed.split(/\s+/).length : 0;
    // About four characters per token; never less than one token.
    var tokens = Math.max(1, Math.ceil(chars / 4));
    write('chars', chars.toLocaleString());
    write('words', words.toLocaleString());
    write('tokens', tokens.toLocaleString());
    write('handling', handling(tokens));
  }

  area.addEventListener('input', update);
  update();
})();
