#pragma once
// The whole widget kit.

#include "widgets/qt_text.h"
#include "widgets/t_animate.h"
#include "widgets/t_button.h"
#include "widgets/t_component.h"
#include "widgets/t_edit.h"
#include "widgets/t_font.h"
#include "widgets/t_label.h"
#include "widgets/t_look_and_feel.h"
#include "widgets/t_memo.h"
#include "widgets/t_page_control.h"
#include "widgets/t_panel.h"
#include "widgets/t_status_bar.h"
