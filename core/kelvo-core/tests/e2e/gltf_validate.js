// Validates one binary glTF file with the glTF format's own validator and prints its counts as JSON.
// Usage: node gltf_validate.js <the validator's package folder> <file.glb>
const validator = require(process.argv[2]);
const fs = require('fs');

validator.validateBytes(new Uint8Array(fs.readFileSync(process.argv[3]))).then(
    (report) => console.log(JSON.stringify({
      errors: report.issues.numErrors,
      warnings: report.issues.numWarnings,
      messages: report.issues.messages.slice(0, 5).map((message) => message.code + ': ' + message.message),
    })),
    (failure) => console.log(JSON.stringify({failure: String(failure)})));
