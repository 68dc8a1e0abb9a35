#pragma once
// The matrix as one self-contained HTML page: items as rows grouped by tab, machines as columns
// grouped by OS and model, a coloured cell per item and machine, sums per item and per machine,
// and a few lines of script to filter and sort. Nothing is fetched from elsewhere.
#include "Matrix.h"
#include <string>

namespace kor {

std::string MatrixHtml(const ProfileMatrix& matrix, const std::string& discName);
// False with the reason when the file cannot be written.
bool WriteMatrixHtml(const ProfileMatrix& matrix, const std::string& discName, const std::string& path,
                     std::string& error);

} // namespace kor
