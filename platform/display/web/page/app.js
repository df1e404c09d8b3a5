// The page of a Quendrix session. It draws what the program says (nodes with their
// dialog-unit rectangles) and reports what the person does (pointer, keys, text). It
// holds no behaviour of its own: every decision is the program's.
'use strict';

const screenEl = document.getElementById('screen');
const statusEl = document.getElementById('status');
const ROW_PX = 32;             // one terminal row of 8 dialog units
const KY = ROW_PX / 8;         // CSS pixels per vertical dialog unit
const NAMED_KEYS = new Set([
  'Enter', 'Escape', 'Tab', 'Backspace', 'Delete', 'Insert', 'ArrowUp', 'ArrowDown',
  'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown',
  'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12',
]);
const MAX_TEXT = 4000;         // characters per text message, well under the server's cap

const nodes = new Map();       // id -> node as the program sent it
const els = new Map();         // id -> element
let order = [];
let ws = null;
let ended = false;
let everOpened = false;
let retryUntil = 0;
let reattachMs = 60000;        // how long the session waits for this page; the server says
let composing = false;
let press = null;              // the element a pointer went down on, and its rectangle

function send(message) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(message));
}

function setStatus(text) { statusEl.textContent = text; }

// ---- Geometry -------------------------------------------------------------------------
function origin() {
  for (const id of order) {
    const n = nodes.get(id);
    if (n && n.k === 'sheet') return n.r;
  }
  return [0, 0, 176, 184];
}
function kx() { return document.documentElement.clientWidth / origin()[2]; }

function place(el, r, parentRect) {
  const k = kx();
  el.style.left = ((r[0] - parentRect[0]) * k) + 'px';
  el.style.top = ((r[1] - parentRect[1]) * KY) + 'px';
  el.style.width = (r[2] * k) + 'px';
  el.style.height = (r[3] * KY) + 'px';
}

function abs(n, part) { return [n.r[0] + part[0], n.r[1] + part[1], part[2], part[3]]; }

function setRect(el, r) { el.dataset.r = r.join(','); }

// The point in dialog units under a pointer, on the element it went down on: the same
// place in the program's rectangle of that element, however the page drew it.
function unitPoint(target, rect, e) {
  const box = target.getBoundingClientRect();
  const fx = box.width > 0 ? (e.clientX - box.left) / box.width : 0.5;
  const fy = box.height > 0 ? (e.clientY - box.top) / box.height : 0.5;
  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  let x = rect[0] + fx * rect[2];
  let y = rect[1] + fy * rect[3];
  // Inside stays inside: rounding must not move a press onto a neighbour.
  if (fx >= 0 && fx <= 1) x = clamp(x, rect[0], rect[0] + rect[2] - 1);
  if (fy >= 0 && fy <= 1) y = clamp(y, rect[1], rect[1] + rect[3] - 1);
  return [Math.floor(x), Math.floor(y)];
}

// ---- Drawing --------------------------------------------------------------------------
function make(n) {
  let el;
  switch (n.k) {
    case 'sheet': el = document.createElement('div'); break;
    case 'caption': {
      el = document.createElement('header');
      el.append(document.createElement('h1'));
      const close = document.createElement('button');
      close.type = 'button'; close.className = 'q-close'; close.textContent = '×';
      close.setAttribute('aria-label', 'Close'); close.tabIndex = -1;
      el.append(close);
      break;
    }
    case 'tabs': el = document.createElement('div'); el.setAttribute('role', 'tablist'); break;
    case 'page': el = document.createElement('section'); el.setAttribute('role', 'tabpanel'); break;
    case 'label': el = document.createElement('span'); el.id = 'q' + n.id; break;
    case 'edit': {
      el = document.createElement(n.ml ? 'textarea' : 'input');
      if (!n.ml) el.type = 'text';
      el.autocomplete = 'off'; el.spellcheck = true;
      el.setAttribute('autocapitalize', 'sentences');
      el.addEventListener('beforeinput', onBeforeInput);
      el.addEventListener('compositionstart', () => { composing = true; });
      el.addEventListener('compositionend', onCompositionEnd);
      el.addEventListener('input', () => { if (!composing) update(el, nodes.get(el.dataset.id)); });
      break;
    }
    case 'button': el = document.createElement('button'); el.type = 'button'; el.tabIndex = -1; break;
    case 'list': el = document.createElement('div'); el.setAttribute('role', 'grid'); el.tabIndex = -1; break;
    case 'updown': {
      el = document.createElement('div'); el.setAttribute('role', 'group');
      el.setAttribute('aria-label', 'Step');
      for (const [text, label] of [['▲', 'Up'], ['▼', 'Down']]) {
        const b = document.createElement('button');
        b.type = 'button'; b.tabIndex = -1; b.textContent = text; b.setAttribute('aria-label', label);
        el.append(b);
      }
      break;
    }
    case 'msgbox': {
      el = document.createElement('div');
      el.setAttribute('role', 'alertdialog'); el.setAttribute('aria-modal', 'true');
      const h = document.createElement('h2'); h.id = 'q' + n.id + 't';
      const p = document.createElement('p'); p.id = 'q' + n.id + 'd';
      el.setAttribute('aria-labelledby', h.id); el.setAttribute('aria-describedby', p.id);
      el.append(h, p);
      break;
    }
    case 'menu': el = document.createElement('ul'); el.setAttribute('role', 'menu'); break;
    default: el = document.createElement('div');
  }
  el.dataset.id = n.id;
  el.dataset.kind = n.k;
  el.classList.add('q', 'q-' + n.k);
  return el;
}

function labelFor(n) {
  // The static text before an edit: on its line to its left, else just above it.
  let best = null, bestScore = Infinity;
  for (const m of nodes.values()) {
    if (m.k !== 'label' || m.p !== n.p) continue;
    const overlap = Math.min(m.r[1] + m.r[3], n.r[1] + n.r[3]) - Math.max(m.r[1], n.r[1]);
    const left = m.r[0] + 4 <= n.r[0];
    let score = Infinity;
    if (overlap > 0 && left) score = n.r[0] - m.r[0];
    else if (m.r[1] + m.r[3] <= n.r[1] + 2 && Math.abs(m.r[0] - n.r[0]) <= 8) score = 1000 + n.r[1] - m.r[1];
    if (score < bestScore) { bestScore = score; best = m; }
  }
  return best;
}

function parentRect(n) {
  const p = n.p && nodes.get(n.p);
  if (p && p.k !== 'msgbox') return p.r;
  return origin();
}

function update(el, n) {
  if (!n) return;
  const focusedClass = !!n.f;
  el.classList.toggle('q-focused', focusedClass);
  el.classList.toggle('q-disabled', !!n.d);
  el.classList.toggle('q-pressed', !!n.pr);
  if (n.k !== 'msgbox') place(el, n.r, parentRect(n));
  setRect(el, n.r);
  switch (n.k) {
    case 'sheet': el.setAttribute('aria-label', n.tx || ''); break;
    case 'caption': {
      el.querySelector('h1').textContent = n.tx || '';
      const close = el.querySelector('.q-close');
      const part = n.pt[0];
      const k = kx();
      close.style.left = ''; close.style.right = '0';
      close.style.width = Math.max(32, part[2] * k) + 'px';
      setRect(close, abs(n, part));
      break;
    }
    case 'tabs': {
      const k = kx();
      while (el.children.length > n.it.length) el.lastChild.remove();
      n.it.forEach((text, i) => {
        let tab = el.children[i];
        if (!tab) {
          tab = document.createElement('button'); tab.type = 'button';
          tab.setAttribute('role', 'tab'); tab.className = 'q-tab'; tab.tabIndex = -1;
          el.append(tab);
        }
        tab.textContent = text;
        tab.setAttribute('aria-selected', i === n.ac ? 'true' : 'false');
        const part = n.pt[i];
        tab.style.left = (part[0] * k) + 'px';
        tab.style.width = (part[2] * k) + 'px';
        setRect(tab, abs(n, part));
      });
      break;
    }
    case 'page': el.setAttribute('aria-label', n.tx || ''); break;
    case 'label': el.textContent = n.tx || ''; break;
    case 'edit': {
      el.readOnly = !!n.ro;
      el.disabled = !!n.d;
      el.setAttribute('inputmode', n.ro ? 'none' : 'text');
      const label = labelFor(n);
      if (label) el.setAttribute('aria-labelledby', 'q' + label.id);
      if (!composing || document.activeElement !== el) {
        if (el.value !== (n.tx || '')) el.value = n.tx || '';
        if (n.f && document.activeElement === el) selectFrom(el, n);
      }
      break;
    }
    case 'button':
      el.textContent = n.tx || '';
      el.disabled = !!n.d;
      el.classList.add('q-button');
      break;
    case 'list': drawList(el, n); break;
    case 'updown': {
      // Drawn wider than its rectangle, so each arrow is a finger's size; a press on an
      // arrow still lands in that arrow's part.
      el.style.width = 'auto';
      n.pt.forEach((part, i) => setRect(el.children[i], abs(n, part)));
      break;
    }
    case 'msgbox': {
      el.querySelector('h2').textContent = (n.it && n.it[0]) || '';
      el.querySelector('p').textContent = n.tx || '';
      break;
    }
    case 'menu': drawMenu(el, n); break;
  }
}

function selectFrom(el, n) {
  const [a, c] = [n.a || 0, n.c || 0];
  try {
    el.setSelectionRange(Math.min(a, c), Math.max(a, c), c < a ? 'backward' : 'forward');
  } catch (_) { /* not every input type has a selection */ }
}

function drawList(el, n) {
  const k = kx();
  const columns = n.it || [];
  const widths = (n.pt || []).slice(0, columns.length).map((p) => p[2]);
  const contentW = widths.reduce((a, b) => a + b, 0);
  const rows = n.rw || [];
  el.setAttribute('aria-rowcount', String((n.n || 0) + 1));
  el.replaceChildren();
  const row = (cells, index, head, flags) => {
    const r = document.createElement('div');
    r.setAttribute('role', 'row');
    r.className = 'q-row' + (head ? ' q-head' : '');
    r.style.top = (index * ROW_PX) + 'px';
    r.style.height = ROW_PX + 'px';
    r.style.width = (contentW * k) + 'px';
    r.setAttribute('aria-rowindex', String(head ? 1 : n.top + index + 1));
    setRect(r, [n.r[0], n.r[1] + index * 8, contentW, 8]);
    if (!head) {
      r.setAttribute('aria-selected', flags & 1 ? 'true' : 'false');
      r.classList.toggle('q-current', !!(flags & 2));
    }
    cells.forEach((text, c) => {
      const cell = document.createElement('div');
      cell.setAttribute('role', head ? 'columnheader' : 'gridcell');
      cell.className = 'q-cell';
      cell.style.width = (widths[c] * k) + 'px';
      cell.textContent = text;
      r.append(cell);
    });
    el.append(r);
  };
  row(columns, 0, true, 0);
  rows.forEach((cells, i) => row(cells, i + 1, false, (n.fl || [])[i] || 0));
  if ((n.pt || []).length > columns.length) {
    const part = n.pt[columns.length];
    const thumb = document.createElement('div');
    thumb.className = 'q-thumb';
    thumb.setAttribute('aria-hidden', 'true');
    thumb.style.left = (part[0] * k) + 'px';
    thumb.style.top = (part[1] * KY) + 'px';
    thumb.style.width = Math.max(12, part[2] * k) + 'px';
    thumb.style.height = (part[3] * KY) + 'px';
    setRect(thumb, abs(n, part));
    el.append(thumb);
  }
}

function drawMenu(el, n) {
  el.replaceChildren();
  (n.it || []).forEach((text, i) => {
    const flags = (n.fl || [])[i] || 0;
    const item = document.createElement('li');
    if (flags & 2) { item.setAttribute('role', 'separator'); el.append(item); return; }
    item.setAttribute('role', 'menuitem');
    item.className = 'q-menuitem' + (i === n.ac ? ' q-highlight' : '');
    if (flags & 1) item.setAttribute('aria-disabled', 'true');
    item.textContent = text;
    const part = n.pt[i];
    item.style.top = (part[1] * KY) + 'px';
    item.style.height = (part[3] * KY) + 'px';
    setRect(item, abs(n, part));
    el.append(item);
  });
}

function containerOf(n) {
  const p = n.p && els.get(n.p);
  return p || screenEl;
}

function apply(message) {
  if (message.full) {
    for (const el of els.values()) el.remove();
    els.clear(); nodes.clear();
  }
  for (const n of message.set || []) nodes.set(n.id, n);
  for (const id of message.del || []) {
    nodes.delete(id);
    const el = els.get(id);
    if (el) { el.remove(); els.delete(id); }
  }
  if (message.order) order = message.order;
  // Elements first, then their places in the tree (children after their parent).
  for (const n of message.set || []) {
    let el = els.get(n.id);
    if (el && el.dataset.kind !== n.k) { el.remove(); el = null; }
    if (!el) { el = make(n); els.set(n.id, el); }
  }
  arrange();
  for (const n of message.set || []) update(els.get(n.id), n);
  if (message.order || message.full) relayout();
  backdrop();
  followFocus();
}

function arrange() {
  const wanted = new Map();
  for (const id of order) {
    const n = nodes.get(id);
    const el = els.get(id);
    if (!n || !el) continue;
    const c = containerOf(n);
    if (!wanted.has(c)) wanted.set(c, []);
    wanted.get(c).push(el);
  }
  for (const [c, list] of wanted) {
    const now = Array.from(c.children).filter((e) => e.dataset && e.dataset.id);
    const same = now.length === list.length && now.every((e, i) => e === list[i]);
    if (!same) for (const el of list) if (el.parentNode !== c || c.lastElementChild !== el) c.append(el);
  }
}

function backdrop() {
  let shade = document.querySelector('.q-backdrop');
  const box = order.map((id) => nodes.get(id)).find((n) => n && n.k === 'msgbox');
  if (box && !shade) {
    shade = document.createElement('div');
    shade.className = 'q-backdrop';
    shade.setAttribute('aria-hidden', 'true');
    const el = els.get(box.id);
    el.parentNode.insertBefore(shade, el);
  } else if (!box && shade) {
    shade.remove();
  }
}

function relayout() {
  for (const id of order) update(els.get(id), nodes.get(id));
  const o = origin();
  screenEl.style.height = (o[3] * KY) + 'px';
}

function followFocus() {
  for (const [id, n] of nodes) {
    if (!n.f) continue;
    const el = els.get(id);
    if (el && document.activeElement !== el) {
      el.focus({ preventScroll: true });
      if (n.k === 'edit') selectFrom(el, n);
    }
    return;
  }
}

// ---- Input ----------------------------------------------------------------------------
function pressTarget(e) {
  const t = e.target instanceof Element ? e.target.closest('[data-r]') : null;
  return t;
}

function rectOf(el) { return el.dataset.r.split(',').map(Number); }

function onPointerDown(e) {
  const target = pressTarget(e);
  if (!target || ended) return;
  const isEdit = target.dataset.kind === 'edit';
  // An edit takes the focus itself, inside the tap, so the soft keyboard comes up.
  if (!isEdit) e.preventDefault();
  press = { target, rect: rectOf(target), id: e.pointerId, last: null };
  try { target.setPointerCapture(e.pointerId); } catch (_) { /* gone already */ }
  const [x, y] = unitPoint(target, press.rect, e);
  press.last = [x, y];
  send({ t: 'down', x, y, b: e.button === 2 ? 2 : e.button === 1 ? 1 : 0 });
}

function onPointerMove(e) {
  if (!press || e.pointerId !== press.id) return;
  const [x, y] = unitPoint(press.target, press.rect, e);
  if (press.last && press.last[0] === x && press.last[1] === y) return;
  press.last = [x, y];
  send({ t: 'move', x, y, b: 0 });
}

function onPointerUp(e) {
  if (!press || e.pointerId !== press.id) return;
  const [x, y] = e.type === 'pointercancel' ? [-10000, -10000] : unitPoint(press.target, press.rect, e);
  press = null;
  send({ t: 'up', x, y, b: e.button === 2 ? 2 : e.button === 1 ? 1 : 0 });
}

function onWheel(e) {
  const target = pressTarget(e);
  if (!target || e.deltaY === 0) return;
  e.preventDefault();
  const [x, y] = unitPoint(target, rectOf(target), e);
  send({ t: 'wheel', x, y, d: e.deltaY < 0 ? -1 : 1 });
}

function modifiers(e) { return (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.ctrlKey ? 4 : 0); }

function onKeyDown(e) {
  if (ended || e.isComposing || e.keyCode === 229) return;
  const m = modifiers(e);
  if (NAMED_KEYS.has(e.key)) {
    e.preventDefault();
    send({ t: 'key', k: e.key, m });
    return;
  }
  if ([...e.key].length !== 1) return;
  if (e.ctrlKey || e.altKey) {
    if (e.ctrlKey && e.altKey) return;  // AltGr: a character, through beforeinput
    e.preventDefault();
    const digit = /^Digit([0-9])$/.exec(e.code);
    const letter = /^Key([A-Z])$/.exec(e.code);
    const k = digit ? digit[1] : letter ? letter[1].toLowerCase() : e.key;
    send({ t: 'key', k, m });
    return;
  }
  const editing = e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement;
  if (!editing) {
    e.preventDefault();
    send({ t: 'text', s: e.key });
  }
}

// Characters from `from` on, in messages of kind `t` that each hold at most MAX_TEXT.
function sendPieces(t, chars, from) {
  for (let i = from; i < chars.length; i += MAX_TEXT) send({ t, s: chars.slice(i, i + MAX_TEXT).join('') });
}

function sendText(text) {
  if (text) sendPieces('text', [...text], 0);
}

// An offset of a target range as an offset into the field's value. The browser keeps a
// field's text in text nodes of its own (inside it, or in its shadow tree): the offset
// counts from the first of them, in order.
function valueOffset(el, node, offset) {
  if (!node || node.nodeType !== Node.TEXT_NODE) return null;
  const root = node.getRootNode();
  const scope = el.contains(node) ? el : root instanceof ShadowRoot && root.host === el ? root : null;
  if (!scope) return null;
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
  let before = 0;
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    if (t === node) return before + offset;
    before += t.length;
  }
  return null;
}

// The range of the field's value an input event acts on, in the value's own (UTF-16)
// offsets: the event's target range, when the browser gives one in this field.
function targetRange(e) {
  const el = e.target;
  const ranges = typeof e.getTargetRanges === 'function' ? e.getTargetRanges() : [];
  const r = ranges[0];
  if (!r) return null;
  const a = valueOffset(el, r.startContainer, r.startOffset);
  const b = valueOffset(el, r.endContainer, r.endOffset);
  return a == null || b == null ? null : [Math.min(a, b), Math.max(a, b)];
}

// The field's selection as the browser holds it (a replacement selects the word first).
function selectionRange(el) {
  const a = el.selectionStart, b = el.selectionEnd;
  return a == null || b == null ? null : [Math.min(a, b), Math.max(a, b)];
}

// Part of the text replaced at once: the program's edit does the replacing.
// Text too long for one message goes on as pastes at the caret, which ends after it.
function sendReplace(range, text) {
  const chars = [...text];
  send({ t: 'replace', a: range[0], b: range[1], s: chars.slice(0, MAX_TEXT).join('') });
  sendPieces('paste', chars, MAX_TEXT);
}

function eventText(e) {
  return e.data != null ? e.data : e.dataTransfer ? e.dataTransfer.getData('text/plain') : '';
}

// A deletion of more than one character (a word, to the line's start, a cut) removes its
// target range; without one it is the key it stands for.
function deleteRange(e, key) {
  const range = targetRange(e);
  if (range && range[0] !== range[1]) sendReplace(range, '');
  else if (key) send({ t: 'key', k: key, m: 0 });
}

function onBeforeInput(e) {
  if (e.isComposing || e.inputType === 'insertCompositionText') return;
  e.preventDefault();
  switch (e.inputType) {
    case 'insertText':
      sendText(eventText(e));
      break;
    case 'insertReplacementText': {
      // Autocorrect and spelling suggestions replace the word, not insert beside it.
      const range = targetRange(e) || selectionRange(e.target);
      if (range) sendReplace(range, eventText(e));
      else sendText(eventText(e));
      break;
    }
    case 'insertFromPaste':
    case 'insertFromDrop':
    case 'insertFromYank':
      sendPieces('paste', [...eventText(e)], 0);
      break;
    case 'insertLineBreak':
    case 'insertParagraph':
      send({ t: 'key', k: 'Enter', m: 0 });
      break;
    case 'deleteContentBackward':
      send({ t: 'key', k: 'Backspace', m: 0 });
      break;
    case 'deleteContentForward':
      send({ t: 'key', k: 'Delete', m: 0 });
      break;
    case 'deleteWordBackward':
    case 'deleteSoftLineBackward':
    case 'deleteHardLineBackward':
      deleteRange(e, 'Backspace');
      break;
    case 'deleteWordForward':
    case 'deleteSoftLineForward':
    case 'deleteHardLineForward':
      deleteRange(e, 'Delete');
      break;
    case 'deleteByCut': {
      // The browser has copied the selection already.
      const range = targetRange(e) || selectionRange(e.target);
      if (range && range[0] !== range[1]) sendReplace(range, '');
      break;
    }
    default:
      break;
  }
}

function onCompositionEnd(e) {
  composing = false;
  const el = e.target;
  sendText(e.data);
  // What the input method drew is replaced by what the program says the text is.
  const n = nodes.get(Number(el.dataset.id));
  if (n) { el.value = n.tx || ''; selectFrom(el, n); }
}

// ---- Connection -----------------------------------------------------------------------
function connect() {
  const session = sessionStorage.getItem('quendrix-session');
  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws' +
    (session ? '?s=' + encodeURIComponent(session) : '');
  ws = new WebSocket(url);
  ws.onopen = () => { everOpened = true; retryUntil = 0; setStatus(''); };
  ws.onmessage = (e) => {
    let m;
    try { m = JSON.parse(e.data); } catch (_) { return; }
    if (m.t === 'scene') apply(m);
    else if (m.t === 'session') {
      sessionStorage.setItem('quendrix-session', m.id);
      if (m.re > 0) reattachMs = m.re * 1000;
    }
    else if (m.t === 'beep') { if (navigator.vibrate) navigator.vibrate(40); }
    else if (m.t === 'ended') endSession(!!m.idle);
  };
  ws.onclose = () => {
    ws = null;
    if (ended) return;
    const now = Date.now();
    if (!retryUntil) retryUntil = now + reattachMs;
    if (now > retryUntil) {
      setStatus(everOpened ? 'The connection to Quendrix was lost.' : 'Quendrix cannot be reached, or it is busy.');
      return;
    }
    setStatus('Reconnecting…');
    setTimeout(connect, 1000);
  };
}

function endSession(idle) {
  ended = true;
  sessionStorage.removeItem('quendrix-session');
  for (const el of els.values()) el.remove();
  els.clear(); nodes.clear(); order = [];
  backdrop();
  // The sheet's room goes too, so the message is in view.
  screenEl.style.height = '';
  setStatus(idle ? 'The session has ended after a long time without input. Reload the page to start a new one.'
    : 'The session has ended. Reload the page to start a new one.');
}

screenEl.addEventListener('pointerdown', onPointerDown);
screenEl.addEventListener('pointermove', onPointerMove);
screenEl.addEventListener('pointerup', onPointerUp);
screenEl.addEventListener('pointercancel', onPointerUp);
screenEl.addEventListener('wheel', onWheel, { passive: false });
document.addEventListener('contextmenu', (e) => e.preventDefault());
document.addEventListener('keydown', onKeyDown);
window.addEventListener('resize', relayout);
window.addEventListener('orientationchange', relayout);
window.addEventListener('focus', () => send({ t: 'focus', in: true }));
window.addEventListener('blur', () => send({ t: 'focus', in: false }));
connect();
