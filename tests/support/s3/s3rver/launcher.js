// Starts s3rver for one test: loopback, a port the system picks, the given folder and
// buckets. Prints "listening <port>" once it accepts connections; exits when its
// standard input closes, so it never outlives the test that started it.
'use strict';

const S3rver = require('s3rver');

const [directory, ...buckets] = process.argv.slice(2);
if (!directory) {
  console.error('usage: launcher.js <directory> [bucket...]');
  process.exit(2);
}

const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  directory,
  silent: true,
  vhostBuckets: false,
  configureBuckets: buckets.map(name => ({ name })),
});

server.run().then(
  address => {
    process.stdout.write(`listening ${address.port}\n`);
  },
  error => {
    console.error(`s3rver did not start: ${error.message}`);
    process.exit(1);
  },
);

process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
