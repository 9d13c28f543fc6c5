/*
 * Switches a buzzer on one PWM channel, writing the duty only when the wanted state differs from
 * the remembered one. A timed beep arms a timer whose callback switches it off through the same
 * function.
 */
#include "Platforms/K10/buzzer_drv.h"

#include <atomic>

#include "Platforms/K10/pwm_drv.h"
#include "Platforms/K10/timer_drv.h"

namespace {
std::atomic<bool> m_isMuted{false};
// Starts on, so that the switch-off of buzzer_init reaches the hardware.
std::atomic<bool> m_isBuzzerOn{true};
}  // namespace

static void _buzzer_timer_callback(void) { buzzer_out(FALSE); }

void buzzer_init(void) { buzzer_out(FALSE); }

void buzzer_out(BOOL isBuzzerOn)
{
    const bool on = isBuzzerOn != FALSE;
    if (m_isMuted.load() || m_isBuzzerOn.load() == on) return;
    pwm_set_dutycycle(PWM_BUZZER, on ? BUZZER_ON_DUTY : 0u);
    m_isBuzzerOn.store(on);
}

void buzzer_out_timed(U32 timeMs)
{
    timer_register(_buzzer_timer_callback, timeMs, 0);
    buzzer_out(TRUE);
}

void buzzer_mute(BOOL isMuted)
{
    // Silenced before the flag is set, because buzzer_out returns early once muted.
    if (isMuted) buzzer_out(FALSE);
    m_isMuted.store(isMuted != FALSE);
}

BOOL buzzer_is_muted(void) { return m_isMuted.load() ? TRUE : FALSE; }
