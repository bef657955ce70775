#pragma once
// The whole widget kit.

#include "qt_text.h"
#include "t_animate.h"
#include "t_button.h"
#include "t_component.h"
#include "t_edit.h"
#include "t_font.h"
#include "t_label.h"
#include "t_look_and_feel.h"
#include "t_memo.h"
#include "t_page_control.h"
#include "t_panel.h"
#include "t_status_bar.h"
