#ifndef VORN_DRIVER_DOTTYCONVERSION_H
#define VORN_DRIVER_DOTTYCONVERSION_H

#include <string>

// When name ends in ".pdf", renders the Graphviz text in that file to
// PostScript (base.ps, kept) with dot and then to PDF (base.pdf, the same
// file) with ps2pdf. Other names are left alone. The tools run without a shell;
// their exit statuses are ignored and a missing tool only complains on
// standard error.
void convertDottyFileToPdf(const std::string &name);

#endif
