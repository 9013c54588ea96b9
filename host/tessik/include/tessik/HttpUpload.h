#pragma once

// What StreamAccessFactory::openURIWrite gives for "http" and "https" URIs:
//
// A writable, seekable stream that collects the bytes in memory. close() sends them in one
// PUT and throws tessik::Error unless the server answers 2xx after receiving the whole body:
// "HTTP {status} for {uri}" for any other answer (a redirect included: it is not followed,
// and nothing was stored), "Cannot transfer {uri}: the server answered before it received
// the whole body ({sent} of {total} bytes sent)" for a 2xx that came before the last byte
// went out. So a caller that closes learns whether its file arrived. Whatever the server
// sends back is dropped, never printed. Writing after close() throws. A stream destroyed
// without close() sends nothing: an upload is never made, and so never lost, behind the
// caller's back. Messages and description() show the URI without its password.
