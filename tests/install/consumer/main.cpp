// Sets up a mode, sends one interleaver block and takes it through the
// filters and the demultiplexer with the installed library.
#include <cstdio>

#include <hfw/hfw.h>

int main() {
  hfw::VarMilstd v;
  v.modointer = "ultrashort";
  v.M = 1;
  v.N_tlc = 0;
  v.N_fixa = 1;
  v.codLength = 7;
  const hfw::Milstd m = hfw::hfwModeSetup(v);
  hfw::NativeHost host(1);
  const hfw::SenderOut tx = hfw::hfwSender(m, 1, 1, host);
  const hfw::DataExtractOut dx = hfw::hfwDataExtract(tx.MultiplexOut, m);
  std::printf("interLength %g, %d symbols sent, %d data symbols\n", m.interLength, tx.MultiplexOut.numel(),
              dx.out.numel());
  return dx.out.numel() == m.interLength / m.bitsToSym ? 0 : 1;
}
