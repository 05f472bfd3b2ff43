// Checks HTTP Archive files against the HAR 1.2 schema with the har-validator package (not ours),
// so that the end-to-end tests learn whether other tools can read what the program writes.
// Usage: node validate.js FILE...  Exit status 0 when every file is valid; the errors otherwise.
'use strict';
const fs = require('fs');
const validator = require('har-validator');

async function main(files) {
  if (files.length === 0) {
    console.error('usage: node validate.js FILE...');
    return 2;
  }
  let failed = 0;
  for (const file of files) {
    let data;
    try {
      data = JSON.parse(fs.readFileSync(file, 'utf8'));
    } catch (e) {
      console.error(`${file}: not JSON: ${e.message}`);
      failed++;
      continue;
    }
    try {
      await validator.har(data);
      console.log(`${file}: valid HAR ${data.log.version}, ${data.log.entries.length} entries`);
    } catch (e) {
      console.error(`${file}: invalid: ${JSON.stringify(e.errors || e.message, null, 1)}`);
      failed++;
    }
  }
  return failed ? 1 : 0;
}

main(process.argv.slice(2)).then((code) => process.exit(code));
