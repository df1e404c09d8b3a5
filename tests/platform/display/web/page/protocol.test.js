// The page's protocol constants against the program's, as ProtocolDump prints them.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const page = require(path.join(__dirname, '../../../../../platform/display/web/page/protocol.js'));

test('the page and the program share one protocol', { skip: !process.env.QUENDRIX_PROTOCOL_DUMP }, () => {
  const program = JSON.parse(execFileSync(process.env.QUENDRIX_PROTOCOL_DUMP, { encoding: 'utf8' }));
  assert.deepStrictEqual(JSON.parse(JSON.stringify(page)), program);
});

test('node keys are distinct', () => {
  const keys = Object.values(page.node);
  assert.strictEqual(new Set(keys).size, keys.length);
});
