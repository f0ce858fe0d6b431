// SheetJS (npm package "xlsx") reading the first worksheet and writing it
// as CSV (UTF-8), as a Node.js user would:
//
//   NODE_PATH=CACHE/node_modules node sheetjs_peer.js INPUT OUT.csv
'use strict';
const fs = require('fs');
const XLSX = require('xlsx');

const [source, target] = process.argv.slice(2);
const book = XLSX.readFile(source, { dense: true });
const sheet = book.Sheets[book.SheetNames[0]];
fs.writeFileSync(target, XLSX.utils.sheet_to_csv(sheet));
