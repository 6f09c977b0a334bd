#ifndef VORN_DRIVER_VORNOUTPUT_H
#define VORN_DRIVER_VORNOUTPUT_H

namespace Internal {
class InternalSymbolTable;
}

// The graph files of --var-tree, --var-set, --dom-tree and --block-tree
// (each only when its option is given), in that order. buildBlocks runs the
// "building blocks..." step before the block graph (functions that have their
// control-flow graph keep it).
void writeAnalysisGraphFiles(Internal::InternalSymbolTable &program, bool buildBlocks, bool blockGraphPdf);

#endif
