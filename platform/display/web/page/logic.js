// The page's own arithmetic, kept apart from drawing so Node's tests can check it without
// a browser: how long a message gets in bytes, when a press is a scroll, how long to wait
// before the next connection try, and the list's scroll geometry.
'use strict';

const LOGIC = (() => {
  // Bytes a code point takes in JSON.stringify's UTF-8 output.
  function jsonBytes(cp) {
    if (cp === 0x22 || cp === 0x5c) return 2;               // \" and \\
    if (cp === 0x08 || cp === 0x09 || cp === 0x0a || cp === 0x0c || cp === 0x0d) return 2;
    if (cp < 0x20) return 6;                                // \u00XX
    if (cp >= 0xd800 && cp <= 0xdfff) return 6;             // a lone surrogate, escaped
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
  }

  function textBytes(text) {
    let n = 0;
    for (const ch of text) n += jsonBytes(ch.codePointAt(0));
    return n;
  }

  // User-perceived characters, so a cut never splits a flag or a family in two.
  function clusters(text) {
    if (typeof Intl === 'object' && typeof Intl.Segmenter === 'function') {
      return Array.from(new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text),
        (s) => s.segment);
    }
    return [...text];
  }

  // `text` cut into pieces of at most `budget` encoded bytes each, in order; a cluster
  // longer than the budget on its own is cut between its code points.
  function cutByBytes(text, budget) {
    if (budget < 6) throw new RangeError('budget too small for any character');
    const pieces = [];
    let piece = '', used = 0;
    const push = (part, cost) => {
      if (used + cost > budget && piece) { pieces.push(piece); piece = ''; used = 0; }
      piece += part; used += cost;
    };
    for (const cluster of clusters(text)) {
      const cost = textBytes(cluster);
      if (cost <= budget) { push(cluster, cost); continue; }
      for (const ch of cluster) push(ch, jsonBytes(ch.codePointAt(0)));
    }
    if (piece) pieces.push(piece);
    return pieces;
  }

  // The bytes left for the text of a message: the limit less the message without it.
  function textBudget(envelope, limit) {
    return limit - new TextEncoder().encode(JSON.stringify({ ...envelope, s: '' })).length;
  }

  // A press that has moved this far (CSS px) from where it went down is a scroll.
  const SLOP_PX = 10;
  function beyondSlop(start, now, slop = SLOP_PX) {
    const dx = now[0] - start[0], dy = now[1] - start[1];
    return dx * dx + dy * dy > slop * slop;
  }

  // Delay before connection try `attempt` (0 = the first after a drop): at once, then
  // doubling from half a second up to eight, never past the time the session still waits.
  function retryDelay(attempt, msLeft) {
    if (msLeft <= 0) return null;
    const delay = attempt <= 0 ? 0 : Math.min(8000, 500 * 2 ** (attempt - 1));
    return Math.min(delay, msLeft);
  }

  // The first row in view at a scroll position.
  function topRow(scrollTop, rowPx, count, rowsInView) {
    const last = Math.max(0, count - rowsInView);
    return Math.min(last, Math.max(0, Math.floor(scrollTop / rowPx + 0.5)));
  }

  // The scroll thumb on a track: where it starts and how long it is, in px.
  function thumb(scrollTop, scrollHeight, clientHeight, track, minLength) {
    if (scrollHeight <= clientHeight || track <= 0) return null;
    const length = Math.min(track, Math.max(minLength, track * clientHeight / scrollHeight));
    const range = scrollHeight - clientHeight;
    const start = (track - length) * Math.min(1, Math.max(0, scrollTop / range));
    return { start, length };
  }

  // The scroll position that puts the thumb's start at `start` px on its track.
  function scrollForThumb(start, length, track, scrollHeight, clientHeight) {
    const free = track - length;
    const fraction = free > 0 ? Math.min(1, Math.max(0, start / free)) : 0;
    return fraction * (scrollHeight - clientHeight);
  }

  // How vertical dialog units map to CSS px: bands at the top (the caption and the tabs,
  // as [top, height] in units) take `band` px each; the rest from the last band down to
  // `bottom` fills what is left of `screen` px, at no less than `minScale` px per unit.
  // Answers segments { u0, u1, p0, p1 } from top to bottom.
  function verticalMap(top, bottom, bands, screen, band, minScale) {
    const segments = [];
    let u = top, p = 0;
    for (const [y, height] of bands) {
      if (y < u || height <= 0 || y + height > bottom) continue;
      if (y > u) { segments.push({ u0: u, u1: y, p0: p, p1: p + (y - u) * minScale }); p += (y - u) * minScale; }
      const px = Math.max(band, height * minScale);
      segments.push({ u0: y, u1: y + height, p0: p, p1: p + px });
      u = y + height; p += px;
    }
    const rest = Math.max(1, bottom - u);
    const scale = Math.max(minScale, (screen - p) / rest);
    segments.push({ u0: u, u1: u + rest, p0: p, p1: p + rest * scale });
    return segments;
  }

  // The CSS px of unit position `u` on such a map (beyond its ends at the nearest scale).
  function mapY(segments, u) {
    let s = segments[0];
    for (const seg of segments) { s = seg; if (u < seg.u1) break; }
    if (u < segments[0].u0) s = segments[0];
    return s.p0 + (u - s.u0) * (s.p1 - s.p0) / (s.u1 - s.u0);
  }

  return Object.freeze({
    jsonBytes, textBytes, clusters, cutByBytes, textBudget, SLOP_PX, beyondSlop, retryDelay,
    topRow, thumb, scrollForThumb, verticalMap, mapY,
  });
})();

if (typeof module === 'object' && module.exports) module.exports = LOGIC;
