'use strict';
// What every player test shares: a working folder with a home and XDG
// folders of its own, checks counted as they pass or fail, pages whose
// errors are kept, and the end.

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

// A new page at `url`, with the errors it reports (thrown or logged) kept
// in `errors` for the test to check.
async function openPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url, { waitUntil: 'load' });
  return { page, errors };
}

// The options of a test that plays movies it makes with jpeg2swf: --jpeg2swf,
// --modules (playwright-core's folder) and --ruffle (the player's copy) are
// needed; --chromium and --keep (the work folder stays) are not.
function encoderTestOptions(name) {
  const options = { jpeg2swf: null, modules: null, ruffle: null, chromium: process.env.CHROMIUM || '/usr/bin/chromium', keep: false };
  for (let i = 2; i < process.argv.length; ++i) {
    const a = process.argv[i];
    if (a === '--jpeg2swf') options.jpeg2swf = process.argv[++i];
    else if (a === '--modules') options.modules = process.argv[++i];
    else if (a === '--ruffle') options.ruffle = process.argv[++i];
    else if (a === '--chromium') options.chromium = process.argv[++i];
    else if (a === '--keep') options.keep = true;
    else { console.error(`${name}: unknown argument ${a}`); process.exit(2); }
  }
  if (!options.jpeg2swf || !options.modules || !options.ruffle) {
    console.error(`${name}: --jpeg2swf, --modules and --ruffle are needed`);
    process.exit(2);
  }
  options.jpeg2swf = path.resolve(options.jpeg2swf);
  options.modules = path.resolve(options.modules);
  return options;
}

module.exports = { workFolder, check, finish, openPage, encoderTestOptions };
