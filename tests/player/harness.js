'use strict';
// What every player test shares: a working folder with a home and XDG
// folders of its own, checks counted as they pass or fail, and the end.

const fs = require('fs');
const os = require('os');
const path = require('path');

// A working folder for the test, with HOME, XDG_* and (with `withTemp`)
// TMPDIR and TEMP inside it, so nothing the browser or the tools keep
// reaches the user's own folders.
function workFolder(prefix, withTemp = false) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const home = path.join(work, 'home');
  const folders = [['HOME', ''], ['XDG_CONFIG_HOME', '.config'], ['XDG_CACHE_HOME', '.cache'],
    ['XDG_DATA_HOME', '.local/share'], ['XDG_RUNTIME_DIR', 'run']];
  if (withTemp) folders.push(['TMPDIR', 'tmp']);
  for (const [name, sub] of folders) {
    process.env[name] = path.join(home, sub);
    fs.mkdirSync(process.env[name], { recursive: true, mode: 0o700 });
  }
  if (withTemp) process.env.TEMP = process.env.TMPDIR;
  // Nothing of a test stays running after it: LibreOffice ends with each
  // call instead of waiting in a renderer service for the next.
  process.env.ORVELLIS_NO_SERVICE = '1';
  return work;
}

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'PASS' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
  return ok;
}

// Runs the test's main, removes its folder (unless kept) and exits: 0 when
// every check passed, 1 when one failed, 2 when it could not be set up.
function finish(name, main, work, keep) {
  main().then(() => {
    if (!keep) fs.rmSync(work, { recursive: true, force: true });
    console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
    process.exit(failures ? 1 : 0);
  }, error => {
    if (!keep) fs.rmSync(work, { recursive: true, force: true });
    console.error(`${name}: ${error.stack || error}`);
    process.exit(error.setup ? 2 : 1);
  });
}

module.exports = { workFolder, check, finish };
