// aedes on a loopback port, for the tests that check the application against a second broker.
//
//   node broker.mjs [--port N] [--max-client-id-length N]
//
// Port 0 (the default) takes a free one. Once listening it prints "listening <port>"; then one line for each CONNACK
// it sends ("connack <code>"), each client it accepts ("client <id> v<protocol level>") and each client that goes
// ("gone <id>"). It ends when its standard input closes, so it never outlives the test that started it.
import net from 'node:net'
import { Aedes } from 'aedes'

const options = {}
let port = 0
const args = process.argv.slice(2)
for (let i = 0; i < args.length; i += 2) {
  const value = Number(args[i + 1])
  if (!Number.isInteger(value) || value < 0) {
    console.error(`${args[i]} needs a whole number`)
    process.exit(2)
  }
  if (args[i] === '--port') port = value
  else if (args[i] === '--max-client-id-length') options.maxClientsIdLength = value
  else {
    console.error(`unknown option ${args[i]}`)
    process.exit(2)
  }
}

const broker = await Aedes.createBroker(options)
broker.on('connackSent', (packet) => console.log(`connack ${packet.returnCode}`))
broker.on('clientReady', (client) => console.log(`client ${client.id} v${client.version}`))
broker.on('clientDisconnect', (client) => console.log(`gone ${client.id}`))

const server = net.createServer(broker.handle)
server.listen(port, '127.0.0.1', () => console.log(`listening ${server.address().port}`))

process.stdin.resume()
process.stdin.on('end', () => {
  server.close()
  broker.close(() => process.exit(0))
  // A client that never lets go must not keep the test waiting.
  setTimeout(() => process.exit(0), 1000).unref()
})
