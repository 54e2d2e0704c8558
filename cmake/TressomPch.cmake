# Precompiled headers: most of a view's or a test's compile time is spent parsing Qt, the standard
# library and the model again; each of those libraries and test programs parses them once. The
# core's files are lighter: loading a header that size costs them what it saves.
option(TRESSOM_PCH "Precompile the common headers of each library and test program" ON)

set(TRESSOM_PCH_CORE
  <QByteArray> <QDir> <QFileInfo> <QHash> <QJsonObject> <QMap> <QRegularExpression> <QSet>
  <QString> <QStringList>
  <algorithm> <cmath> <cstdint> <functional> <map> <memory> <optional> <string> <utility> <vector>
  <pugixml.hpp>)
set(TRESSOM_PCH_WIDGETS ${TRESSOM_PCH_CORE}
  <QColor> <QDialog> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPointer>
  <QPushButton> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)

# tressom_precompile(<target> CORE|WIDGETS [<header>...]): the target's files start from the
# header set named (and the headers given).
function(tressom_precompile target set)
  if(TRESSOM_PCH)
    target_precompile_headers(${target} PRIVATE ${TRESSOM_PCH_${set}} ${ARGN})
  endif()
endfunction()

