#ifndef VORN_SUPPORT_DOTTYCONVERSION_H
#define VORN_SUPPORT_DOTTYCONVERSION_H

#include <string>

// When name ends in ".pdf", renders the Graphviz text in that file to
// PostScript (base.ps, kept) with dot and then to PDF (base.pdf, the same
// file) with ps2pdf. Other names are left alone. The tools run without a shell.
// A tool that fails or cannot be started is reported on standard error with
// its command line; when dot fails, ps2pdf is not run and the Graphviz text
// stays in place. The run goes on either way.
void convertDottyFileToPdf(const std::string &name);

#endif
