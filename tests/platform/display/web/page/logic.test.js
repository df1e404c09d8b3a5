// The page's arithmetic: message sizes in bytes, the scroll slop, the retry back-off and
// the list's scroll geometry.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');

const L = require(path.join(__dirname, '../../../../../platform/display/web/page/logic.js'));
const P = require(path.join(__dirname, '../../../../../platform/display/web/page/protocol.js'));

const encoded = (value) => Buffer.byteLength(JSON.stringify(value), 'utf8');

test('jsonBytes counts what JSON.stringify writes', () => {
  const cases = ['a', '"', '\\', '\n', '\u0007', '\u007f', 'é', '菊', '😀', '\ud800', '\u2028'];
  for (const ch of cases) {
    assert.strictEqual(L.jsonBytes(ch.codePointAt(0)), encoded(ch) - 2, JSON.stringify(ch));
  }
});

test('long text is cut so no message passes the size limit', () => {
  const family = '👨‍👩‍👧‍👦';
  const flag = '🇫🇷';
  const cases = [
    ['control characters', '\u0001'.repeat(4000)],
    ['ASCII', 'a'.repeat(40000)],
    ['quotes and backslashes', '"\\'.repeat(9000)],
    ['emoji clusters', (family + flag + 'e\u0301').repeat(1500)],
    ['one cluster longer than a message', 'e' + '\u0301'.repeat(9000)],
  ];
  for (const [name, text] of cases) {
    for (const t of ['text', 'paste']) {
      const envelope = { t };
      const pieces = L.cutByBytes(text, L.textBudget(envelope, P.maxPageMessageBytes));
      assert.strictEqual(pieces.join(''), text, name);
      for (const s of pieces) {
        assert.ok(Buffer.byteLength(JSON.stringify({ t, s })) <= P.maxPageMessageBytes, name);
      }
    }
  }
  // A cut falls between clusters, never inside a family or a flag.
  const text = (family + flag).repeat(3000);
  for (const s of L.cutByBytes(text, 1000)) {
    assert.ok(s.startsWith(family) || s.startsWith(flag), 'piece starts on a cluster');
  }
  assert.deepStrictEqual(L.cutByBytes('', 100), []);
});

test('a press is a scroll only past the slop', () => {
  const cases = [
    [[0, 0], [0, 0], false],
    [[0, 0], [6, 8], false],      // exactly 10 px
    [[0, 0], [0, 11], true],
    [[100, 100], [92, 92], true], // 11.3 px, diagonally
  ];
  for (const [a, b, scroll] of cases) assert.strictEqual(L.beyondSlop(a, b), scroll, `${a} -> ${b}`);
});

test('retries come at once, then back off, and stop with the reattach time', () => {
  const delays = [0, 1, 2, 3, 4, 5, 9].map((n) => L.retryDelay(n, 60000));
  assert.deepStrictEqual(delays, [0, 500, 1000, 2000, 4000, 8000, 8000]);
  assert.strictEqual(L.retryDelay(5, 300), 300);
  assert.strictEqual(L.retryDelay(0, 0), null);
  assert.strictEqual(L.retryDelay(3, -5), null);
});

test('scroll geometry: top row, thumb and thumb drag agree', () => {
  assert.strictEqual(L.topRow(0, 44, 2000, 10), 0);
  assert.strictEqual(L.topRow(44 * 7 + 30, 44, 2000, 10), 8);
  assert.strictEqual(L.topRow(1e9, 44, 2000, 10), 1990);
  assert.strictEqual(L.topRow(100, 44, 5, 10), 0);
  assert.strictEqual(L.thumb(0, 400, 400, 300, 24), null);
  const total = 2000 * 44, view = 440, track = 440;
  const atTop = L.thumb(0, total, view, track, 24);
  assert.deepStrictEqual(atTop, { start: 0, length: 24 });  // a finger's size, not 2 px
  const atEnd = L.thumb(total - view, total, view, track, 24);
  assert.strictEqual(atEnd.start + atEnd.length, track);
  // Dragging the thumb to the middle of its track scrolls to the middle of the list.
  const middle = L.scrollForThumb((track - 24) / 2, 24, track, total, view);
  assert.strictEqual(middle, (total - view) / 2);
  assert.strictEqual(L.scrollForThumb(-50, 24, track, total, view), 0);
  assert.strictEqual(L.scrollForThumb(1e6, 24, track, total, view), total - view);
});

test('the caption and tabs take a finger each, the body fills the rest', () => {
  // A sheet of 184 units: caption 0-8, tabs 8-20, the page below.
  const map = L.verticalMap(0, 184, [[0, 8], [8, 12]], 740, 44, 44 / 12);
  assert.strictEqual(L.mapY(map, 0), 0);
  assert.strictEqual(L.mapY(map, 8), 44);
  assert.strictEqual(L.mapY(map, 20), 88);
  assert.ok(Math.abs(L.mapY(map, 184) - 740) < 1e-9, 'fills the screen');
  assert.ok(L.mapY(map, 100) < L.mapY(map, 101), 'in order');
  // Landscape: too short for 12-unit buttons of a finger's height, so taller than the screen.
  const low = L.verticalMap(0, 184, [[0, 8], [8, 12]], 360, 44, 44 / 12);
  const button = L.mapY(low, 143) - L.mapY(low, 131);
  assert.ok(button >= 44 - 1e-9, `a button is ${button} px`);
  assert.ok(L.mapY(low, 184) > 360);
  // No caption or tabs (a message box alone): one even scale.
  const plain = L.verticalMap(0, 184, [], 736, 44, 1);
  assert.strictEqual(L.mapY(plain, 92), 368);
});
