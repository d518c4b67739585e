// Monthly API budget worksheet. Reads the seven workload fields on load and on
// every edit inside the tool card, and writes the three results and the advice.
// Runs entirely in the page: nothing is sent or stored.
(function () {
  var tool = document.querySelector('[data-cost-tool]');
  if (!tool) return;

  var DEFAULTS = {
    inputTokens: '12000',
    outputTokens: '2400',
    requestsPerDay: '80',
    activeDays: '22',
    retryFactor: '1.15',
    inputRate: '0.20',
    outputRate: '0.80'
  };

  function field(name) {
    return tool.querySelector('[data-cost-field="' + name + '"]');
  }

  // An empty, invalid or negative field counts as 0.
  function read(name) {
    var input = field(name);
    var value = input ? Number(input.value) : 0;
    return Number.isFinite(value) && value > 0 ? value : 0;
  }

  function write(name, text) {
    var el = tool.querySelector('[data-cost-result="' + name + '"]');
    if (el) el.textContent = text;
  }

  // 29,145,600 -> "29.1M"; 14,400 -> "14K"; 640 -> "640". The thresholds are
  // tested on the unrounded value, so 999,600 reads "1000K".
  function compact(value) {
    if (value >= 1000000) return (value / 1000000).toFixed(value >= 10000000 ? 1 : 2) + 'M';
    if (value >= 1000) return Math.round(value / 1000) + 'K';
    return Math.round(value).toLocaleString();
  }

  // Up to two decimals below $10, whole dollars from $10; no padded zeros.
  function money(amount) {
    return '$' + amount.toLocaleString(undefined, { maximumFractionDigits: amount < 10 ? 2 : 0 });
  }

  function advice(cost) {
    if (cost < 25) return 'Small testing budget';
    if (cost < 250) return 'Recurring workflow budget';
    return 'Review batching and summaries';
  }

  function update() {
    var retry = Math.max(1, read('retryFactor'));
    var requestsPerMonth = read('requestsPerDay') * read('activeDays') * retry;
    var monthlyInput = read('inputTokens') * requestsPerMonth;
    var monthlyOutput = read('outputTokens') * requestsPerMonth;
    var cost = (monthlyInput / 1000000) * read('inputRate') + (monthlyOutput / 1000000) * read('outputRate');
    write('requestTokens', compact(read('inputTokens') + read('outputTokens')));
    write('monthlyTokens', compact(monthlyInput + monthlyOutput));
    write('monthlyCost', money(cost));
    write('advice', advice(cost));
  }

  tool.addEventListener('input', update);
  var reset = tool.querySelector('[data-cost-reset]');
  if (reset) {
    reset.addEventListener('click', function () {
      Object.keys(DEFAULTS).forEach(function (name) {
        var input = field(name);
        if (input) input.value = DEFAULTS[name];
      });
      update();
    });
  }
  update();
})();
