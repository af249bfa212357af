// Plays back a recorded run: the data holds every vertex and edge the run
// ever had, with its place, the step that added it, the step that deleted it
// and its label and attributes from step to step, and for each step the rule,
// where it was applied and what it matched, deleted, added and changed. Every
// element stays in the drawing at a fixed place; a step only shows, hides and
// marks elements, so going to any step touches only what differs.
(function () {
  'use strict';
  var run = JSON.parse(document.getElementById('run-data').textContent);
  var elements = run.elements;   // [edge, source, target, born, died, x, y, versions]
  var steps = run.steps;         // [rule, origin, matched, deleted, added, changed, vertices, edges]
  var last = steps.length;
  var byId = function (id) { return (elements[id][0] ? 'e' : 'v') + id; };

  function $(id) { return document.getElementById(id); }
  function text(node, value) { node.textContent = value; return node; }
  function make(tag, value) { var n = document.createElement(tag); if (value !== undefined) n.textContent = value; return n; }
  function widthOf(label) { return Math.max(22, Math.min(label.length, 40) * 6.5 + 14); }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

  // The version of an element's label and attributes at step k.
  function versionAt(el, k) {
    var versions = el[7], found = versions[0];
    for (var i = 1; i < versions.length && versions[i][0] <= k; ++i) found = versions[i];
    return found;
  }
  function describe(id, k) {
    var v = versionAt(elements[id], k);
    return byId(id) + (v[1] !== '' ? ' ' + v[1] : '');
  }

  text($('title'), run.unit + ' on ' + run.graph);
  var notice = [];
  if (run.stop === 'stepLimit')
    notice.push('Recorded the first ' + run.recorded + ' of ' + run.applications +
                ' rule applications; the run went on unrecorded to its end. The last step shows the terminal graph.');
  else if (run.stop === 'outsideChange')
    notice.push('The recording stops after step ' + run.recorded +
                ': the graph changed, or may have, outside a rule application (a library that a call statement ran). The last step shows the terminal graph.');
  else if (run.stop === 'memory')
    notice.push('The recording stops after step ' + run.recorded + ': memory ran out.' +
                (run.terminalFrame ? ' The last step shows the terminal graph.' : ''));
  if (run.report.length) notice.push('The run ended with: ' + run.report.join(' / '));
  text($('notice'), notice.join(' '));

  // Every element ever, placed once.
  var cyElements = [];
  for (var i = 0; i < elements.length; ++i) {
    var el = elements[i];
    var first = el[7][0];
    if (el[0]) cyElements.push({ group: 'edges', data: { id: byId(i), source: 'v' + el[1], target: 'v' + el[2], label: first[1] }, classes: 'gone' });
    else cyElements.push({ group: 'nodes', data: { id: byId(i), label: first[1], w: widthOf(first[1]) }, position: { x: el[5], y: el[6] }, classes: 'gone' });
  }
  var large = elements.length > 2000;
  // The elements go in after the drawing is made, in one batch, which is
  // many times faster for a large graph than handing them to it.
  var cy = cytoscape({
    container: $('graph'),
    elements: [],
    layout: { name: 'preset' },
    minZoom: 0.02, maxZoom: 8,
    textureOnViewport: large, hideEdgesOnViewport: large, motionBlur: false,
    style: [
      { selector: 'node', style: { 'background-color': '#cbd5e1', 'border-width': 1, 'border-color': '#64748b', label: 'data(label)', 'font-size': 10, 'text-valign': 'center', 'text-halign': 'center', width: 'data(w)', height: 22, shape: 'round-rectangle', 'min-zoomed-font-size': 6 } },
      { selector: 'edge', style: { width: 1.5, 'line-color': '#94a3b8', 'target-arrow-color': '#94a3b8', 'target-arrow-shape': 'triangle', 'curve-style': 'straight', label: 'data(label)', 'font-size': 8, color: '#475569', 'min-zoomed-font-size': 6 } },
      { selector: '.gone', style: { display: 'none' } },
      { selector: 'node.changed', style: { 'background-color': '#bfdbfe', 'border-color': '#2563eb', 'border-width': 3 } },
      { selector: 'edge.changed', style: { 'line-color': '#2563eb', 'target-arrow-color': '#2563eb', width: 3 } },
      { selector: 'node.matched', style: { 'border-width': 4, 'border-color': '#f59e0b' } },
      { selector: 'edge.matched', style: { 'line-color': '#f59e0b', 'target-arrow-color': '#f59e0b', width: 3 } },
      { selector: 'node.added', style: { 'background-color': '#86efac', 'border-color': '#16a34a', 'border-width': 3 } },
      { selector: 'edge.added', style: { 'line-color': '#16a34a', 'target-arrow-color': '#16a34a', width: 3 } },
      { selector: 'node.deleted', style: { 'background-color': '#fecaca', 'border-color': '#dc2626', 'border-style': 'dashed', 'border-width': 3, opacity: 0.7 } },
      { selector: 'edge.deleted', style: { 'line-color': '#dc2626', 'target-arrow-color': '#dc2626', 'line-style': 'dashed', opacity: 0.7 } }
    ]
  });
  cy.batch(function () { cy.add(cyElements); });
  cyElements = null;
  var nodes = new Array(elements.length);
  cy.elements().forEach(function (e) { nodes[+e.id().slice(1)] = e; });

  // What each element shows at step k: '' for nothing, else its classes.
  function stateAt(id, k, marks) {
    var el = elements[id];
    if (el[3] > k) return 'gone';
    var terminal = run.terminalFrame && k === last && k > 0;
    if (el[4] >= 0 && el[4] <= k) return (el[4] === k && !terminal) ? 'deleted' + (marks.m[id] ? ' matched' : '') : 'gone';
    if (terminal || k === 0) return 'shown';
    if (el[3] === k) return 'added';
    var s = marks.c[id] ? 'changed' : 'shown';
    return marks.m[id] ? s + ' matched' : s;
  }
  function marksOf(k) {
    var m = {}, c = {};
    if (k > 0) {
      steps[k - 1][2].forEach(function (id) { m[id] = 1; });
      steps[k - 1][5].forEach(function (id) { c[id] = 1; });
    }
    return { m: m, c: c };
  }

  var shownStep = -1;
  var states = new Array(elements.length);
  var labels = new Array(elements.length);
  function show(k) {
    k = Math.max(0, Math.min(last, k | 0));
    var marks = marksOf(k);
    cy.batch(function () {
      for (var id = 0; id < elements.length; ++id) {
        var s = stateAt(id, k, marks);
        if (states[id] !== s) { nodes[id].classes(s); states[id] = s; }
        if (s !== 'gone') {
          var label = versionAt(elements[id], k)[1];
          if (labels[id] !== label) { nodes[id].data(elements[id][0] ? { label: label } : { label: label, w: widthOf(label) }); labels[id] = label; }
        }
      }
    });
    shownStep = k;
    $('slider').value = k;
    var vertices = k === 0 ? run.initial[0] : steps[k - 1][6];
    var edges = k === 0 ? run.initial[1] : steps[k - 1][7];
    var rule = k === 0 ? 'initial graph' : (run.terminalFrame && k === last ? 'terminal graph' : steps[k - 1][0]);
    text($('status'), 'step ' + k + ' of ' + last + ' \u00b7 ' + rule + ' \u00b7 ' +
         plural(vertices, 'vertex', 'vertices') + ', ' + plural(edges, 'edge', 'edges'));
    showDetail(k);
    if ($('listing').open) showListing(k);
    if (location.hash !== '#step=' + k) history.replaceState(null, '', '#step=' + k);
    document.body.setAttribute('data-step', k);
  }

  function list(title, ids, k, box) {
    if (!ids.length) return;
    box.appendChild(make('h2', title + ' (' + ids.length + ')'));
    var ul = make('ul');
    ul.className = title;
    ids.slice(0, 200).forEach(function (id) {
      var li = make('li', describe(id, k));
      li.setAttribute('data-id', byId(id));
      ul.appendChild(li);
    });
    if (ids.length > 200) ul.appendChild(make('li', '\u2026'));
    box.appendChild(ul);
  }
  function showDetail(k) {
    var origin = $('origin'), detail = $('detail');
    origin.textContent = ''; detail.textContent = '';
    if (k === 0) { origin.appendChild(make('p', 'The initial graph.')); return; }
    if (run.terminalFrame && k === last) { origin.appendChild(make('p', 'The terminal graph, after the whole run.')); return; }
    var s = steps[k - 1];
    var o = s[1] >= 0 ? run.origins[s[1]] : null;
    var p = make('p');
    p.id = 'where';
    // The module's file by its name; the whole path when the pointer rests on it.
    p.textContent = 'rule ' + s[0] + (o ? ' \u00b7 unit ' + o[0] + ' \u00b7 line ' + o[2] + ' of ' + o[3].replace(/^.*[\/\\]/, '') : '');
    if (o) p.title = o[3];
    origin.appendChild(p);
    list('matched', s[2], k - 1, detail);
    list('deleted', s[3], k - 1, detail);
    list('added', s[4], k, detail);
    if (s[5].length) {
      detail.appendChild(make('h2', 'changed (' + s[5].length + ')'));
      var ul = make('ul');
      ul.className = 'changed';
      s[5].forEach(function (id) {
        var before = versionAt(elements[id], k - 1), after = versionAt(elements[id], k);
        var li = make('li', describe(id, k) + ': ' + before[2].join(', ') + ' \u2192 ' + after[2].join(', '));
        li.setAttribute('data-id', byId(id));
        ul.appendChild(li);
      });
      detail.appendChild(ul);
    }
  }
  // The graph at step k as a table, made when it is opened.
  function showListing(k) {
    var body = $('listing-body'), table = make('table');
    body.textContent = '';
    for (var id = 0; id < elements.length; ++id) {
      var el = elements[id];
      if (el[3] > k || (el[4] >= 0 && el[4] <= k)) continue;
      var v = versionAt(el, k), tr = make('tr');
      tr.setAttribute('data-id', byId(id));
      tr.appendChild(make('td', byId(id)));
      tr.appendChild(make('td', el[0] ? 'v' + el[1] + ' \u2192 v' + el[2] : ''));
      tr.appendChild(make('td', v[1]));
      tr.appendChild(make('td', v[2].join('\n')));
      table.appendChild(tr);
    }
    body.appendChild(table);
  }
  $('listing').addEventListener('toggle', function () { if ($('listing').open) showListing(shownStep); });

  // The pointer resting on an element shows its label and attributes.
  var tip = $('tooltip');
  cy.on('mouseover', 'node, edge', function (e) {
    var id = +e.target.id().slice(1), v = versionAt(elements[id], shownStep);
    tip.textContent = describe(id, shownStep) + (v[2].length ? '\n' + v[2].join('\n') : '');
    tip.style.display = 'block';
  });
  cy.on('mousemove', function (e) {
    var o = e.originalEvent;
    if (o) { tip.style.left = (o.clientX + 12) + 'px'; tip.style.top = (o.clientY + 12) + 'px'; }
  });
  cy.on('mouseout', 'node, edge', function () { tip.style.display = 'none'; });

  // Playing.
  var timer = null;
  function pause() { if (timer) { clearInterval(timer); timer = null; } text($('play'), 'play'); }
  function play() {
    if (shownStep >= last) show(0);
    text($('play'), 'pause');
    timer = setInterval(function () { if (shownStep >= last) pause(); else show(shownStep + 1); }, 1000 / +$('speed').value);
  }
  $('play').onclick = function () { if (timer) pause(); else play(); };
  $('speed').onchange = function () { if (timer) { pause(); play(); } };
  $('prev').onclick = function () { pause(); show(shownStep - 1); };
  $('next').onclick = function () { pause(); show(shownStep + 1); };
  $('first').onclick = function () { pause(); show(0); };
  $('last').onclick = function () { pause(); show(last); };
  $('slider').max = last;
  $('slider').oninput = function () { pause(); show(+$('slider').value); };
  document.addEventListener('keydown', function (e) {
    if (e.target && e.target.tagName === 'SELECT') return;
    if (e.key === 'ArrowLeft') { pause(); show(shownStep - 1); e.preventDefault(); }
    else if (e.key === 'ArrowRight') { pause(); show(shownStep + 1); e.preventDefault(); }
    else if (e.key === 'Home') { pause(); show(0); e.preventDefault(); }
    else if (e.key === 'End') { pause(); show(last); e.preventDefault(); }
    else if (e.key === ' ') { if (timer) pause(); else play(); e.preventDefault(); }
  });
  function fromAddress() {
    var m = /^#step=(\d+)(&list)?$/.exec(location.hash);
    if (m && m[2]) $('listing').open = true;
    return m ? +m[1] : 0;
  }
  window.addEventListener('hashchange', function () { var k = fromAddress(); if (k !== shownStep) show(k); });
  show(fromAddress());
  // The view takes in every place, and blows a small graph up no more than
  // its labels' size allows; worked out from the places alone, which is
  // much faster than measuring the drawn elements.
  (function () {
    var x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (var id = 0; id < elements.length; ++id) {
      if (elements[id][0]) continue;
      var x = elements[id][5], y = elements[id][6];
      if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y;
    }
    if (x0 > x1) return;
    cy.resize();
    var w = cy.width(), h = cy.height(), margin = 60;
    var zoom = Math.min(1.5, (w - 2 * margin) / Math.max(1, x1 - x0), (h - 2 * margin) / Math.max(1, y1 - y0));
    zoom = Math.max(cy.minZoom(), zoom);
    cy.viewport({ zoom: zoom, pan: { x: (w - (x0 + x1) * zoom) / 2, y: (h - (y0 + y1) * zoom) / 2 } });
  })();
  // A mark for whoever waits for the page: drawn and showing its step.
  var ready = make('div');
  ready.id = 'ready';
  ready.hidden = true;
  ready.setAttribute('data-ms', Math.round(performance.now()));
  document.body.appendChild(ready);
})();
