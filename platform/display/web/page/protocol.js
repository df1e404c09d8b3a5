// The constants the page shares with the program (its Protocol.h holds the same values;
// a test compares the two). Loaded before app.js; Node's tests require it.
'use strict';

const PROTOCOL = Object.freeze({
  maxPageMessageBytes: 16 * 1024,
  toProgram: ['down', 'up', 'move', 'wheel', 'key', 'text', 'paste', 'replace', 'focus', 'scroll'],
  toPage: ['scene', 'session', 'ended', 'beep'],
  node: {
    id: 'id', kind: 'k', rect: 'r', parent: 'p', text: 'tx', focused: 'f', disabled: 'd',
    readOnly: 'ro', multiLine: 'ml', pressed: 'pr', caret: 'c', anchor: 'a', active: 'ac',
    top: 'top', count: 'n', items: 'it', parts: 'pt', flags: 'fl', rows: 'rw', firstRow: 'r0',
    pageRows: 'pg', label: 'lb', input: 'in', range: 'rg', buddy: 'bd',
  },
  nodeKinds: ['sheet', 'caption', 'tabs', 'page', 'label', 'edit', 'button', 'list', 'updown',
    'msgbox', 'menu'],
  inputs: ['text', 'numeric', 'decimal'],
  rowSelected: 1, rowFocused: 2, itemDisabled: 1, itemSeparator: 2,
  modShift: 1, modAlt: 2, modCtrl: 4,
  buttonLeft: 0, buttonMiddle: 1, buttonRight: 2,
  keys: ['Enter', 'Escape', 'Tab', 'Backspace', 'Delete', 'Insert', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12'],
});

if (typeof module === 'object' && module.exports) module.exports = PROTOCOL;
