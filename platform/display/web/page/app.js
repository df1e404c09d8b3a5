// The page of a Quendrix session. It draws what the program says (nodes with their
// dialog-unit rectangles) and reports what the person does (pointer, keys, text). It
// holds no behaviour of its own: every decision is the program's. The constants it shares
// with the program are in protocol.js, its arithmetic in logic.js.
'use strict';

const screenEl = document.getElementById('screen');
const statusEl = document.getElementById('status');
const cardEl = document.getElementById('card');
const K = PROTOCOL.node;
const NAMED_KEYS = new Set(PROTOCOL.keys);
const LIMIT = PROTOCOL.maxPageMessageBytes;
const MIN_KY = 44 / 12;        // a 12-unit button stays a finger's height
const TARGET_PX = 44;          // the least a row, tab or button is tall
const HOLD_MS = 500;           // a still press this long is a tap-and-hold
const USER_SCROLL_MS = 300;    // after the person's last scroll, the program's top row waits

const nodes = new Map();       // id -> node as the program sent it
const els = new Map();         // id -> element
let order = [];
let ws = null;
let ended = false;
let everOpened = false;
let retryUntil = 0;
let attempt = 0;
let retryTimer = 0;
let reattachMs = 60000;        // how long the session waits for this page; the server says
let composing = false;
let press = null;              // the element a pointer went down on, and its rectangle
let held = [];                 // what the person typed while the connection was down
let fullHeight = 0, fullWidth = 0;

const live = () => ws && ws.readyState === WebSocket.OPEN;
// Typing is kept while the connection is down and sent in order when it is back; what a
// pointer does refers to a screen that may have changed meanwhile, so it is not.
const KEPT = new Set(['key', 'text', 'paste', 'replace']);

function send(message) {
  if (live()) ws.send(JSON.stringify(message));
  else if (!ended && KEPT.has(message.t)) { held.push(message); showOffline(); }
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
// Down the screen, the sheet's caption and tabs each take a finger's height; what is
// below them fills the rest of the screen's height, but never so short that a button is
// smaller than a finger (in landscape the page scrolls instead). A soft keyboard that
// shrinks the view does not shrink the sheet: the tallest height seen at this width counts.
let vmap = [{ u0: 0, u1: 184, p0: 0, p1: 184 * MIN_KY }];
function screenHeight() {
  const w = document.documentElement.clientWidth;
  const h = window.innerHeight;
  if (w !== fullWidth) { fullWidth = w; fullHeight = h; }
  fullHeight = Math.max(fullHeight, h);
  return fullHeight;
}
function measure() {
  const o = origin();
  const chrome = [...nodes.values()].filter((n) => n.k === 'caption' || n.k === 'tabs')
    .sort((a, b) => a.r[1] - b.r[1]);
  vmap = LOGIC.verticalMap(o[1], o[1] + o[3], chrome.map((n) => [n.r[1], n.r[3]]),
    screenHeight(), TARGET_PX, MIN_KY);
}
// The CSS px of a vertical position in dialog units.
function Y(u) { return LOGIC.mapY(vmap, u); }
// CSS px per vertical dialog unit in the sheet's body.
function ky() { const last = vmap[vmap.length - 1]; return (last.p1 - last.p0) / (last.u1 - last.u0); }
function rowPx() { return Math.max(TARGET_PX, Math.round(8 * ky())); }

function place(el, r, parentRect) {
  const k = kx();
  el.style.left = ((r[0] - parentRect[0]) * k) + 'px';
  el.style.top = (Y(r[1]) - Y(parentRect[1])) + 'px';
  el.style.width = (r[2] * k) + 'px';
  el.style.height = (Y(r[1] + r[3]) - Y(r[1])) + 'px';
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
      if (n.ml) el.wrap = 'off';  // its lines are the program's, never soft-wrapped
      else el.type = 'text';
      el.autocomplete = 'off'; el.spellcheck = true;
      el.setAttribute('autocapitalize', 'sentences');
      el.addEventListener('beforeinput', onBeforeInput);
      el.addEventListener('compositionstart', () => { composing = true; });
      el.addEventListener('compositionend', onCompositionEnd);
      el.addEventListener('input', () => { if (!composing) update(el, nodes.get(Number(el.dataset.id))); });
      el.addEventListener('pointerup', () => selectLoneZero(el));
      break;
    }
    case 'button': el = document.createElement('button'); el.type = 'button'; el.tabIndex = -1; break;
    case 'list': el = makeList(); break;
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
      el.tabIndex = -1;
      el.append(h, p);
      break;
    }
    case 'menu': el = document.createElement('ul'); el.setAttribute('role', 'menu'); el.tabIndex = -1; break;
    default: el = document.createElement('div');
  }
  el.dataset.id = n.id;
  el.dataset.kind = n.k;
  el.classList.add('q', 'q-' + n.k);
  return el;
}

function parentRect(n) {
  const p = n.p && nodes.get(n.p);
  if (p && p.k !== 'msgbox') return p.r;
  return origin();
}

// The names the program gave a field: the static texts that label it.
function nameField(el, n) {
  const ids = (n[K.label] || []).map((id) => 'q' + id);
  if (ids.length) el.setAttribute('aria-labelledby', ids.join(' '));
  else el.removeAttribute('aria-labelledby');
}

// The edit an up-down steps is a spin button with the up-down's range.
function buddyOf(id) {
  for (const m of nodes.values()) if (m.k === 'updown' && m[K.buddy] === id) return m;
  return null;
}

function update(el, n) {
  if (!n) return;
  el.classList.toggle('q-focused', !!n.f);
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
      close.style.left = ''; close.style.right = '0';
      close.style.width = Math.max(TARGET_PX, part[2] * kx()) + 'px';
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
      el.setAttribute('inputmode', n.ro ? 'none' : (n[K.input] || 'text'));
      el.setAttribute('enterkeyhint', n.ml ? 'enter' : nextField(n) ? 'next' : 'done');
      if (n[K.input]) el.setAttribute('autocapitalize', 'off');
      nameField(el, n);
      const spin = buddyOf(n.id);
      if (spin) {
        el.setAttribute('role', 'spinbutton');
        el.setAttribute('aria-valuemin', String(spin[K.range][0]));
        el.setAttribute('aria-valuemax', String(spin[K.range][1]));
        const now = Number(String(n.tx || '').replace(',', '.'));
        if (n.tx && Number.isFinite(now)) el.setAttribute('aria-valuenow', String(now));
        else el.removeAttribute('aria-valuenow');
      }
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

// A tap on a field that holds just "0" selects it, so what is typed replaces it.
function selectLoneZero(el) {
  const n = nodes.get(Number(el.dataset.id));
  if (!n || n.ro || (n.tx || '') !== '0' || (n.a || 0) !== (n.c || 0)) return;
  send({ t: 'key', k: 'Home', m: 0 });
  send({ t: 'key', k: 'End', m: PROTOCOL.modShift });
}

// The next field the person can type in on the same page, in the program's order.
function nextField(n) {
  const fields = order.map((id) => nodes.get(id))
    .filter((m) => m && m.k === 'edit' && m.p === n.p && !m.ro && !m.d);
  const at = fields.findIndex((m) => m.id === n.id);
  return at >= 0 && at + 1 < fields.length ? fields[at + 1] : null;
}

// Enter in a one-line field moves on to the next field; on the last one, and anywhere
// else, it is Enter (the page's default button).
function pressEnter(target, m) {
  const n = target && target.dataset ? nodes.get(Number(target.dataset.id)) : null;
  if (n && n.k === 'edit' && !n.ml && !m && nextField(n)) send({ t: 'key', k: 'Tab', m: 0 });
  else send({ t: 'key', k: 'Enter', m });
}

// ---- The list: the browser scrolls it, the program owns it ------------------------------
function makeList() {
  const el = document.createElement('div');
  el.setAttribute('role', 'grid'); el.tabIndex = -1;
  const head = document.createElement('div');
  head.className = 'q-row q-head'; head.setAttribute('role', 'row');
  head.setAttribute('aria-rowindex', '1');
  const body = document.createElement('div');
  body.className = 'q-body'; body.setAttribute('role', 'rowgroup');
  const spacer = document.createElement('div');
  spacer.className = 'q-spacer';
  body.append(spacer);
  const thumb = document.createElement('div');
  thumb.className = 'q-thumb'; thumb.setAttribute('aria-hidden', 'true');
  el.append(head, body, thumb);
  const state = { head, body, spacer, thumb, rows: new Map(), lastTop: -1, reported: -1,
    userAt: 0, focused: -1, frame: 0, drag: null };
  el.q = state;
  body.addEventListener('scroll', () => onListScroll(el), { passive: true });
  thumb.addEventListener('pointerdown', (e) => onThumbDown(el, e));
  thumb.addEventListener('pointermove', (e) => onThumbMove(el, e));
  thumb.addEventListener('pointerup', () => onThumbUp(el));
  thumb.addEventListener('pointercancel', () => onThumbUp(el));
  return el;
}

function rowsInView(st) { return Math.max(1, Math.floor(st.body.clientHeight / rowPx())); }

function drawList(el, n) {
  const st = el.q;
  const k = kx(), px = rowPx();
  const columns = n.it || [];
  const widths = (n.pt || []).slice(0, columns.length).map((p) => p[2] * k);
  const contentW = widths.reduce((a, b) => a + b, 0);
  const count = n[K.count] || 0;
  const page = nodes.get(n.p);
  if (!(n[K.label] || []).length) el.setAttribute('aria-label', (page && page.tx) || 'List');
  else nameField(el, n);
  el.setAttribute('aria-rowcount', String(count + 1));
  fillRow(st.head, columns, widths, contentW, px, true);
  st.head.style.height = px + 'px';
  st.body.style.top = px + 'px';
  st.spacer.style.height = (count * px) + 'px';
  st.spacer.style.width = contentW + 'px';
  // The rows the program sent, reusing those already drawn.
  const first = n[K.firstRow] || 0;
  const texts = n.rw || [];
  const flags = n.fl || [];
  for (const [index, row] of st.rows) {
    if (index < first || index >= first + texts.length) { row.remove(); st.rows.delete(index); }
  }
  let focused = -1, selected = -1;
  texts.forEach((cells, i) => {
    const index = first + i;
    let row = st.rows.get(index);
    if (!row) {
      row = document.createElement('div');
      row.setAttribute('role', 'row');
      row.className = 'q-row';
      st.rows.set(index, row);
      st.spacer.append(row);
    }
    row.style.top = (index * px) + 'px';
    row.setAttribute('aria-rowindex', String(index + 2));
    row.dataset.index = String(index);
    setRect(row, [n.r[0], n.r[1], contentW / k, 8]);
    fillRow(row, cells, widths, contentW, px, false);
    const f = flags[i] || 0;
    row.setAttribute('aria-selected', f & PROTOCOL.rowSelected ? 'true' : 'false');
    row.classList.toggle('q-current', !!(f & PROTOCOL.rowFocused));
    if (f & PROTOCOL.rowFocused) focused = index;
    if (f & PROTOCOL.rowSelected) selected = index;
  });
  // The row the program keeps in view: the focused one, else (the list without the focus)
  // the selected one.
  followProgramTop(st, n, focused >= 0 ? focused : selected);
  drawThumb(st);
}

function fillRow(row, cells, widths, contentW, px, head) {
  row.style.height = px + 'px';
  row.style.width = contentW + 'px';
  while (row.children.length > cells.length) row.lastChild.remove();
  cells.forEach((text, c) => {
    let cell = row.children[c];
    if (!cell) {
      cell = document.createElement('div');
      cell.setAttribute('role', head ? 'columnheader' : 'gridcell');
      cell.className = 'q-cell';
      row.append(cell);
    }
    cell.style.width = widths[c] + 'px';
    if (cell.textContent !== text) cell.textContent = text;
  });
}

// The program moved its top row (keys, the wheel, a row brought into view): the page's
// scroll follows, unless the person is scrolling, or it is the row the page reported.
// `focused` is the row the program keeps in view, which the page may need to scroll to
// itself when it shows fewer rows than the program counts.
function followProgramTop(st, n, focused) {
  const px = rowPx();
  const busy = st.drag || performance.now() - st.userAt < USER_SCROLL_MS;
  const moved = n.top !== st.lastTop && n.top !== st.reported;
  st.lastTop = n.top;
  if (busy) { st.focused = focused; return; }
  let target = null;
  if (moved) target = n.top * px;
  if (focused >= 0 && focused !== st.focused) {
    // The page may show fewer rows than the program counts: keep the focused one in view.
    const view = rowsInView(st);
    const top = target != null ? target / px : st.body.scrollTop / px;
    if (focused < top) target = focused * px;
    else if (focused >= top + view) target = (focused - view + 1) * px;
  }
  st.focused = focused;
  if (target != null && Math.abs(st.body.scrollTop - target) >= 1) {
    st.programScroll = true;
    st.body.scrollTop = target;
  }
}

function onListScroll(el) {
  const st = el.q;
  drawThumb(st);
  if (st.programScroll) { st.programScroll = false; return; }
  st.userAt = performance.now();
  if (st.frame) return;
  st.frame = requestAnimationFrame(() => {
    st.frame = 0;
    const n = nodes.get(Number(el.dataset.id));
    if (!n) return;
    const top = LOGIC.topRow(st.body.scrollTop, rowPx(), n[K.count] || 0, 1);
    if (top === st.reported && top === n.top) return;
    st.reported = top;
    // A point inside the list under its headings: the program finds the list there.
    send({ t: 'scroll', x: n.r[0] + 1, y: n.r[1] + 9, top });
  });
}

function drawThumb(st) {
  const track = st.body.clientHeight;
  const t = LOGIC.thumb(st.body.scrollTop, st.body.scrollHeight, track, track, 24);
  st.thumb.hidden = !t;
  if (!t) return;
  st.thumb.style.top = (st.body.offsetTop + t.start) + 'px';
  st.thumb.style.height = t.length + 'px';
  st.thumbLength = t.length;
}

// The thumb is the page's own and outlives every redraw, so a drag keeps its capture.
function onThumbDown(el, e) {
  const st = el.q;
  e.preventDefault(); e.stopPropagation();
  try { st.thumb.setPointerCapture(e.pointerId); } catch (_) { /* gone already */ }
  const track = st.body.clientHeight;
  const t = LOGIC.thumb(st.body.scrollTop, st.body.scrollHeight, track, track, 24);
  st.drag = { y: e.clientY, start: t ? t.start : 0 };
  st.thumb.classList.add('q-dragging');
}

function onThumbMove(el, e) {
  const st = el.q;
  if (!st.drag) return;
  const track = st.body.clientHeight;
  st.body.scrollTop = LOGIC.scrollForThumb(st.drag.start + e.clientY - st.drag.y,
    st.thumbLength || 24, track, st.body.scrollHeight, track);
}

function onThumbUp(el) {
  const st = el.q;
  st.drag = null;
  st.userAt = performance.now();
  st.thumb.classList.remove('q-dragging');
}

function drawMenu(el, n) {
  el.replaceChildren();
  (n.it || []).forEach((text, i) => {
    const flags = (n.fl || [])[i] || 0;
    const item = document.createElement('li');
    if (flags & PROTOCOL.itemSeparator) { item.setAttribute('role', 'separator'); el.append(item); return; }
    item.setAttribute('role', 'menuitem');
    item.className = 'q-menuitem' + (i === n.ac ? ' q-highlight' : '');
    if (flags & PROTOCOL.itemDisabled) item.setAttribute('aria-disabled', 'true');
    item.textContent = text;
    // Items follow one another at a finger's height each, and the menu grows to hold them.
    setRect(item, abs(n, n.pt[i]));
    el.append(item);
  });
}

function containerOf(n) {
  const p = n.p && els.get(n.p);
  return p || screenEl;
}

function apply(message) {
  if (message.full) {
    // What is still there stays (a reattach must not take the focus or the keyboard away).
    const kept = new Set((message.set || []).map((n) => n.id));
    for (const [id, el] of els) if (!kept.has(id)) { el.remove(); els.delete(id); }
    nodes.clear();
  }
  // A node the page has goes as what changed of it (null: the key is gone).
  const set = (message.set || []).map((patch) => {
    const old = nodes.get(patch.id);
    const n = old && old.k === patch.k ? { ...old, ...patch } : patch;
    for (const key of Object.keys(n)) if (n[key] === null) delete n[key];
    nodes.set(n.id, n);
    return n;
  });
  for (const id of message.del || []) {
    nodes.delete(id);
    const el = els.get(id);
    if (el) { el.remove(); els.delete(id); }
  }
  if (message.order) order = message.order;
  // Elements first, then their places in the tree (children after their parent).
  for (const n of set) {
    let el = els.get(n.id);
    if (el && el.dataset.kind !== n.k) { el.remove(); el = null; }
    if (!el) { el = make(n); els.set(n.id, el); }
  }
  arrange();
  for (const n of set) update(els.get(n.id), n);
  if (message.order || message.full) relayout();
  backdrop();
  followPopup();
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

function topPopup() {
  for (let i = order.length - 1; i >= 0; --i) {
    const n = nodes.get(order[i]);
    if (n && (n.k === 'msgbox' || n.k === 'menu')) return n;
  }
  return null;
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

// A popup menu or message box takes the focus while it is open, and the Back button
// closes it (Escape to the program) before it leaves the page.
let popupShown = null;
function followPopup() {
  const popup = topPopup();
  const id = popup ? popup.id : null;
  if (id === popupShown) return;
  if (id && !popupShown) history.pushState({ quendrixPopup: true }, '');
  else if (!id && popupShown && history.state && history.state.quendrixPopup) {
    popupShown = null;
    history.back();
  }
  popupShown = id;
  if (popup) {
    const el = els.get(popup.id);
    if (el) el.focus({ preventScroll: true });
  }
}
window.addEventListener('popstate', () => {
  if (popupShown) { popupShown = null; send({ t: 'key', k: 'Escape', m: 0 }); }
});

function relayout() {
  measure();
  for (const id of order) update(els.get(id), nodes.get(id));
  const o = origin();
  screenEl.style.height = (Y(o[1] + o[3]) - Y(o[1])) + 'px';
}

function followFocus() {
  // While a popup is open the focus stays in it, whatever the window under it holds.
  const popup = topPopup();
  const inPopup = (n) => { for (let m = n; m; m = nodes.get(m.p)) if (m === popup) return true; return false; };
  for (const [id, n] of nodes) {
    if (!n.f || (popup && !inPopup(n))) continue;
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

function buttonOf(e) {
  return e.button === 2 ? PROTOCOL.buttonRight : e.button === 1 ? PROTOCOL.buttonMiddle : PROTOCOL.buttonLeft;
}

// A finger on a list row is a tap, a tap-and-hold or the start of a scroll, and which one
// is known only later: nothing goes to the program until it is. Moving past the slop is a
// scroll and selects nothing; a still half second is the hold (as a right-click, which
// the program treats as one at once); lifting before either is a tap.
function startRowPress(target, e) {
  const rect = rectOf(target);
  const point = unitPoint(target, rect, e);
  press = { target, rect, id: e.pointerId, last: point, row: true, start: [e.clientX, e.clientY],
    held: false, timer: 0 };
  press.timer = setTimeout(() => {
    if (!press || !press.row || press.held) return;
    press.held = true;
    const [x, y] = rowPoint(target, point[0]);
    send({ t: 'down', x, y, b: PROTOCOL.buttonRight });
    send({ t: 'up', x, y, b: PROTOCOL.buttonRight });
  }, HOLD_MS);
}

// The program's point of a list row: the program's top row is first made to show it (the
// page may have scrolled since it last heard), so the press lands on that very row.
function rowPoint(row, x) {
  const listEl = row.closest('.q-list');
  const n = listEl && nodes.get(Number(listEl.dataset.id));
  const index = Number(row.dataset.index);
  if (!n || !Number.isFinite(index)) return [x, -10000];
  const st = listEl.q;
  const pageRows = Math.max(1, n[K.pageRows] || 1);
  const count = n[K.count] || 0;
  let top = LOGIC.topRow(st.body.scrollTop, rowPx(), count, 1);
  top = Math.min(top, Math.max(0, count - pageRows));
  if (index >= top + pageRows) top = index - pageRows + 1;
  if (index < top) top = index;
  if (top !== n.top) {
    st.reported = top;
    send({ t: 'scroll', x: n.r[0] + 1, y: n.r[1] + 9, top });
  }
  return [x, n.r[1] + (index - top + 1) * 8 + 4];
}

function onPointerDown(e) {
  if (ended || !live()) return;
  if (e.target instanceof Element && e.target.closest('.q-thumb')) return;
  const target = pressTarget(e);
  if (!target) return;
  if (e.pointerType !== 'mouse' && target.closest('.q-body')) {
    // No mouse events after it (the focus is the program's); the scrolling stays.
    e.preventDefault();
    startRowPress(target, e);
    return;
  }
  const isEdit = target.dataset.kind === 'edit';
  // An edit takes the focus itself, inside the tap, so the soft keyboard comes up.
  if (!isEdit) e.preventDefault();
  press = { target, rect: rectOf(target), id: e.pointerId, last: null, row: false };
  try { target.setPointerCapture(e.pointerId); } catch (_) { /* gone already */ }
  let [x, y] = unitPoint(target, press.rect, e);
  if (target.closest('.q-body')) [x, y] = rowPoint(target, x);
  press.last = [x, y];
  send({ t: 'down', x, y, b: buttonOf(e) });
}

function onPointerMove(e) {
  if (!press || e.pointerId !== press.id) return;
  if (press.row) {
    if (!press.held && LOGIC.beyondSlop(press.start, [e.clientX, e.clientY])) cancelRowPress();
    return;
  }
  if (press.target.closest('.q-body')) return;  // a row keeps the point it was pressed at
  const [x, y] = unitPoint(press.target, press.rect, e);
  if (press.last && press.last[0] === x && press.last[1] === y) return;
  press.last = [x, y];
  send({ t: 'move', x, y, b: 0 });
}

function cancelRowPress() {
  clearTimeout(press.timer);
  press = null;
}

function onPointerUp(e) {
  if (!press || e.pointerId !== press.id) return;
  if (press.row) {
    const p = press;
    cancelRowPress();
    if (e.type === 'pointerup' && !p.held) {
      const [x, y] = rowPoint(p.target, p.last[0]);
      send({ t: 'down', x, y, b: PROTOCOL.buttonLeft });
      send({ t: 'up', x, y, b: PROTOCOL.buttonLeft });
    }
    return;
  }
  const onRow = press.target.closest('.q-body');
  const [x, y] = e.type === 'pointercancel' ? [-10000, -10000]
    : onRow ? press.last : unitPoint(press.target, press.rect, e);
  press = null;
  send({ t: 'up', x, y, b: buttonOf(e) });
}

function onWheel(e) {
  const target = pressTarget(e);
  if (!target || e.deltaY === 0) return;
  // The list scrolls itself; the scroll it reports moves the program's top row.
  if (target.closest('.q-body')) return;
  e.preventDefault();
  const [x, y] = unitPoint(target, rectOf(target), e);
  send({ t: 'wheel', x, y, d: e.deltaY < 0 ? -1 : 1 });
}

function modifiers(e) {
  return (e.shiftKey ? PROTOCOL.modShift : 0) | (e.altKey ? PROTOCOL.modAlt : 0) |
    (e.ctrlKey ? PROTOCOL.modCtrl : 0);
}

function onKeyDown(e) {
  if (ended || e.isComposing || e.keyCode === 229) return;
  const m = modifiers(e);
  if (NAMED_KEYS.has(e.key)) {
    e.preventDefault();
    if (e.key === 'Enter') pressEnter(e.target, m);
    else send({ t: 'key', k: e.key, m });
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

// Text in messages of kind `t`, each within the server's limit in encoded bytes.
function sendPieces(t, text) {
  if (!text) return;
  for (const s of LOGIC.cutByBytes(text, LOGIC.textBudget({ t }, LIMIT))) send({ t, s });
}

function sendText(text) {
  sendPieces('text', text);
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
  const envelope = { t: 'replace', a: range[0], b: range[1] };
  const pieces = text ? LOGIC.cutByBytes(text, LOGIC.textBudget(envelope, LIMIT)) : [''];
  send({ ...envelope, s: pieces[0] });
  sendPieces('paste', pieces.slice(1).join(''));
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
      sendPieces('paste', eventText(e));
      break;
    case 'insertLineBreak':
    case 'insertParagraph':
      pressEnter(e.target, 0);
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
function showOffline() {
  if (ended) return;
  document.body.classList.add('q-offline');
  setStatus(everOpened
    ? 'Offline: reconnecting…' + (held.length ? ' What you type is kept and sent when the connection is back.' : '')
    : 'Connecting…');
}

function showOnline() {
  document.body.classList.remove('q-offline');
  setStatus('');
}

function connect() {
  clearTimeout(retryTimer);
  retryTimer = 0;
  if (ended || (ws && ws.readyState <= WebSocket.OPEN)) return;
  const session = sessionStorage.getItem('quendrix-session');
  // Beside the page, wherever it is served (under a proxy's base path too).
  const url = new URL('ws', location.href);
  url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
  url.search = session ? '?s=' + encodeURIComponent(session) : '';
  const socket = new WebSocket(url.href);
  ws = socket;
  socket.onopen = () => { attempt = 0; retryUntil = 0; };
  socket.onmessage = (e) => {
    let m;
    try { m = JSON.parse(e.data); } catch (_) { return; }
    if (m.t === 'scene') apply(m);
    else if (m.t === 'session') attached(m, session);
    else if (m.t === 'beep') beep();
    else if (m.t === 'ended') endSession(m.why || (m.idle ? 'idle' : 'closed'));
  };
  socket.onclose = () => {
    if (ws === socket) ws = null;
    if (!ended) retry();
  };
}

// The program has this page again: what was typed meanwhile goes now, in order. A new
// session is not the one it was typed for, so it is said, not sent.
function attached(m, asked) {
  sessionStorage.setItem('quendrix-session', m.id);
  if (m.re > 0) reattachMs = m.re * 1000;
  // `asked` is the session this tab had, before a reload too.
  const same = !asked || asked === m.id;
  const fresh = !same;
  everOpened = true;
  showOnline();
  if (same) for (const message of held.splice(0)) ws.send(JSON.stringify(message));
  if (fresh) {
    const lost = held.length;
    held = [];
    setStatus('The old session had ended; this is a new one.' +
      (lost ? ' What was typed while offline was not sent.' : ''));
    setTimeout(() => { if (live()) setStatus(''); }, 6000);
  }
}

function retry() {
  const now = Date.now();
  if (!retryUntil) retryUntil = now + (everOpened ? reattachMs : 15000);
  const delay = LOGIC.retryDelay(attempt++, retryUntil - now);
  if (delay == null) {
    if (everOpened) endSession('reattach');
    else setStatus('Quendrix cannot be reached, or it is busy.');
    return;
  }
  showOffline();
  retryTimer = setTimeout(connect, delay);
}

// The browser says the network may be back: try at once rather than at the next back-off.
function retryNow() {
  if (ended || live() || document.visibilityState === 'hidden') return;
  attempt = 0;
  connect();
}

const WHY = {
  reattach: 'The connection was lost for longer than the session waits, so it ended.',
  idle: 'The session ended after a long time without input.',
  stopped: 'The Quendrix server stopped, and the session with it.',
  closed: 'The session was closed.',
};

function endSession(why) {
  ended = true;
  clearTimeout(retryTimer);
  sessionStorage.removeItem('quendrix-session');
  for (const el of els.values()) el.remove();
  els.clear(); nodes.clear(); order = [];
  backdrop();
  document.body.classList.remove('q-offline');
  // The sheet's room goes too, so the card is in view.
  screenEl.style.height = '';
  setStatus('');
  const lost = held.length ? ' What was typed while offline could not be sent.' : '';
  held = [];
  cardEl.querySelector('p').textContent = (WHY[why] || WHY.closed) + lost;
  cardEl.setAttribute('role', 'alertdialog');
  cardEl.hidden = false;
  cardEl.querySelector('button').focus();
}

// The program's bell: a short vibration where the phone has one, else a short tone.
let audio = null;
function beep() {
  if (navigator.vibrate && navigator.vibrate(40)) return;
  try {
    audio = audio || new AudioContext();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    gain.gain.value = 0.08;
    tone.frequency.value = 880;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.08);
  } catch (_) { /* no sound either: the screen still shows what was refused */ }
}

cardEl.querySelector('button').addEventListener('click', () => {
  sessionStorage.removeItem('quendrix-session');
  location.reload();
});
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
window.addEventListener('online', retryNow);
window.addEventListener('pageshow', retryNow);
document.addEventListener('visibilitychange', retryNow);
// Offline is said at once; the socket may take long to notice a network that went away.
window.addEventListener('offline', () => { if (ws) ws.close(); showOffline(); });
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(() => { /* the page works without it */ });
}
connect();
